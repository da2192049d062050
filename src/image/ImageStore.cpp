#include "image/ImageStore.h"

#include "platform/SlabMemory.h"
#include "platform/Workers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

ImageStore::ImageStore(ImageStore&& Other) noexcept
{
  *this = std::move(Other);
}

ImageStore& ImageStore::operator=(ImageStore&& Other) noexcept
{
  if (this != &Other) {
    Release();
    Groups = std::move(Other.Groups);
    FillRun = std::move(Other.FillRun);
    ChunkPool.MoveFrom(Other.ChunkPool);
    MaskPool.MoveFrom(Other.MaskPool);
    EarlierFiles = Other.EarlierFiles;
    Count = std::exchange(Other.Count, 0);
    Chunks = std::exchange(Other.Chunks, 0);
    GroupCount = std::exchange(Other.GroupCount, 0);
    FillByte = Other.FillByte;
    Masked = Other.Masked;
  }
  return *this;
}

ImageStore::~ImageStore()
{
  Release();
}

void ImageStore::Release()
{
  if (Groups)
    for (std::size_t G = 0; G < GroupCount; ++G)
      delete Groups[G].load(std::memory_order_relaxed);
  Groups.reset();
  FillRun.reset();
  ChunkPool.Release();
  MaskPool.Release();
  EarlierFiles = false;
  Count = Chunks = GroupCount = 0;
}

bool ImageStore::Create(std::size_t Size, std::uint8_t Fill, bool AllocateAll)
{
  Release();
  if (Size == 0)
    return false;
  Count = Size;
  Chunks = (Size + ChunkBytes - 1) >> ChunkShift;
  GroupCount = (Chunks + GroupChunks - 1) >> GroupShift;
  FillByte = Fill;
  Masked = !AllocateAll;
  if (!ChunkPool.Reset(ChunkBytes, Chunks) || !MaskPool.Reset(2 * MaskBytes, Chunks)) {
    Release();
    return false;
  }
  // std::atomic's default constructor makes each entry null.
  Groups.reset(new (std::nothrow) std::atomic<Group*>[GroupCount]);
  FillRun.reset(new (std::nothrow) std::uint8_t[ChunkBytes]);
  if (!Groups || !FillRun) {
    Release();
    return false;
  }
  std::memset(FillRun.get(), FillByte, ChunkBytes);
  if (AllocateAll)
    for (std::size_t Index = 0; Index < Chunks; ++Index)
      if (NewChunk(Index) == nullptr) {
        Release();
        return false;
      }
  return true;
}

std::uint8_t* ImageStore::NewChunk(std::size_t Index)
{
  std::atomic<Group*>& Slot = Groups[Index >> GroupShift];
  Group* Holder = Slot.load(std::memory_order_acquire);
  if (Holder == nullptr) {
    // Two threads may make the same group at once: the first one's stays.
    Group* Made = new (std::nothrow) Group{};
    if (Made == nullptr)
      return nullptr;
    if (Slot.compare_exchange_strong(Holder, Made, std::memory_order_acq_rel, std::memory_order_acquire))
      Holder = Made;
    else
      delete Made;
  }
  const std::size_t Within = Index & (GroupChunks - 1);
  std::uint8_t*& Bytes = Holder->Chunk[Within];
  if (Bytes == nullptr) {
    std::uint8_t* Made = ChunkPool.Take();
    if (Made != nullptr)
      std::memset(Made, FillByte, ChunkSize(Index));
    Bytes = Made;
  }
  return Bytes;
}

namespace {

// Slabs 0 to 6 hold 16, 16, 32, 64, 128, 256 and 512 slots; every slab after
// them 512.
constexpr std::size_t FirstSlabSlots = 16;
constexpr std::size_t LargeSlabSlots = 512;
constexpr std::size_t GrowingSlabs = 6;  // slabs before the first of LargeSlabSlots
// Slabs of LargeSlabSlots start on a 2 MiB boundary. From the ninth of them
// on (once the pool holds 16 MiB of chunks) they are made in large pages:
// a large image then costs a few hundred page faults, while a small one
// holds no memory it does not touch (the threads' runs of slots each touch
// a slab of their own).
constexpr std::size_t LargePagesFrom = GrowingSlabs + 9;

}  // namespace

std::size_t ImageStore::SlabPool::SlabOf(std::size_t Slot)
{
  if (Slot < FirstSlabSlots)
    return 0;
  if (Slot < LargeSlabSlots)
    return static_cast<std::size_t>(std::bit_width(Slot / FirstSlabSlots));
  return GrowingSlabs + (Slot - LargeSlabSlots) / LargeSlabSlots;
}

std::size_t ImageStore::SlabPool::SlabStart(std::size_t Slab)
{
  if (Slab == 0)
    return 0;
  if (Slab <= GrowingSlabs)
    return FirstSlabSlots << (Slab - 1);
  return LargeSlabSlots * (Slab - GrowingSlabs + 1);
}

namespace {

// Past the first large slab, a thread takes the slots of a whole slab at a
// time and hands them to itself one by one: the memory it first touches then
// lies in spans of its own, and threads filling chunks at once do not wait
// on the same page-table page. A thread keeps a run for each pool it takes
// from (an image's chunks and masks, two images of a comparison).
struct SlotRun {
  const void* Pool = nullptr;
  std::uint64_t Generation = 0;
  std::size_t Next = 0;
  std::size_t End = 0;
  std::uint64_t LastUse = 0;  // when the thread last took from it
};
constexpr std::size_t RunsPerThread = 8;
thread_local SlotRun Runs[RunsPerThread];
thread_local std::uint64_t Uses = 0;

std::atomic<std::uint64_t> Generations{0};

// The room a pool keeps beyond the image's own slots for the runs the
// threads hold and have not used up.
constexpr std::size_t RunRoom = (MaxThreads + 1) * LargeSlabSlots;

}  // namespace

std::size_t ImageStore::SlabPool::SlabBytes(std::size_t Slab) const
{
  // Never more slots than the image can still ask for.
  return (std::min(SlabStart(Slab + 1), Slots) - SlabStart(Slab)) * SlotBytes;
}

bool ImageStore::SlabPool::Reset(std::size_t Bytes, std::size_t Limit)
{
  Release();
  SlotBytes = Bytes;
  Slots = Limit < LargeSlabSlots ? Limit : Limit + RunRoom;
  Limit = Slots;
  SlabCount = Limit == 0 ? 0 : SlabOf(Limit - 1) + 1;
  // std::atomic's default constructor makes each entry null.
  Slabs.reset(new (std::nothrow) std::atomic<std::uint8_t*>[SlabCount]);
  return Slabs != nullptr || SlabCount == 0;
}

void ImageStore::SlabPool::Release()
{
  for (std::size_t Slab = 0; Slabs && Slab < SlabCount; ++Slab)
    FreeSlab(Slabs[Slab].load(std::memory_order_relaxed), SlabBytes(Slab));
  Slabs.reset();
  SlabCount = 0;
  HandedOut.store(0, std::memory_order_relaxed);
  Generation = Generations.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ImageStore::SlabPool::MoveFrom(SlabPool& Other)
{
  Release();
  Slabs = std::move(Other.Slabs);
  SlabCount = std::exchange(Other.SlabCount, 0);
  SlotBytes = Other.SlotBytes;
  Slots = Other.Slots;
  HandedOut.store(Other.HandedOut.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
  // Runs taken from either pool before the move are of neither after it.
  Generation = Generations.fetch_add(1, std::memory_order_relaxed) + 1;
  Other.Generation = Generations.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::size_t ImageStore::SlabPool::NextSlot()
{
  SlotRun* Run = nullptr;
  for (SlotRun& Mine : Runs)
    if (Mine.Pool == this && Mine.Generation == Generation)
      Run = &Mine;
  if (Run != nullptr && Run->Next < Run->End) {
    Run->LastUse = ++Uses;
    return Run->Next++;
  }
  if (HandedOut.load(std::memory_order_relaxed) < LargeSlabSlots)
    return HandedOut.fetch_add(1, std::memory_order_relaxed);
  if (Run == nullptr) {
    // The run the thread used least lately makes room: that of a pool gone
    // or of an earlier image, never one that a pool in use goes on taking
    // from (an image has two pools, and a comparison two images).
    Run = &Runs[0];
    for (SlotRun& Mine : Runs)
      if (Mine.LastUse < Run->LastUse)
        Run = &Mine;
  }
  const std::size_t First = HandedOut.fetch_add(LargeSlabSlots, std::memory_order_relaxed);
  *Run = SlotRun{this, Generation, First + 1, First + LargeSlabSlots, ++Uses};
  return First;
}

std::uint8_t* ImageStore::SlabPool::Take()
{
  const std::size_t Slot = NextSlot();
  if (Slot >= Slots)
    return nullptr;
  const std::size_t Slab = SlabOf(Slot);
  std::atomic<std::uint8_t*>& Holder = Slabs[Slab];
  std::uint8_t* Bytes = Holder.load(std::memory_order_acquire);
  if (Bytes == nullptr) {
    std::uint8_t* Made = AllocateSlab(SlabBytes(Slab), Slab >= LargePagesFrom);
    if (Made == nullptr)
      return nullptr;
    // Two threads may make the same slab at once: the first one's stays.
    if (Holder.compare_exchange_strong(Bytes, Made, std::memory_order_acq_rel, std::memory_order_acquire))
      Bytes = Made;
    else
      FreeSlab(Made, SlabBytes(Slab));
  }
  return Bytes + (Slot - SlabStart(Slab)) * SlotBytes;
}

std::size_t ImageStore::NextWritten(std::size_t Index) const
{
  while (Index < Chunks) {
    const Group* Holder = Groups[Index >> GroupShift].load(std::memory_order_acquire);
    if (Holder == nullptr) {
      // A group never made holds no written chunk: on to the next one.
      Index = ((Index >> GroupShift) + 1) << GroupShift;
      continue;
    }
    if (Holder->Chunk[Index & (GroupChunks - 1)] != nullptr)
      return Index;
    ++Index;
  }
  return Chunks;
}

bool ImageStore::Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
{
  while (Bytes != 0) {
    const ChunkSpan Span = SpanAt(Offset, Bytes);
    std::uint8_t* Target = ChunkForWriting(Span.Index);
    if (Target == nullptr)
      return false;
    std::memcpy(Target + Span.Within, Data, Span.Bytes);
    Offset += Span.Bytes;
    Data += Span.Bytes;
    Bytes -= Span.Bytes;
  }
  return true;
}

namespace {

// Masks hold bit I & 7 of byte I >> 3 for byte I of a chunk, and are
// read and written 64 bits at a time: the bits of [I, End) in the word that
// holds bit I, and the next I.
std::uint64_t WordBits(std::size_t& I, std::size_t End)
{
  const std::size_t Stop = std::min(End, ((I >> 6) + 1) << 6);
  const unsigned Width = static_cast<unsigned>(Stop - I);
  const std::uint64_t Bits = (Width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Width) - 1) << (I & 63);
  I = Stop;
  return Bits;
}

std::uint64_t LoadWord(const std::uint8_t* Mask, std::size_t Bit)
{
  std::uint64_t Value;
  std::memcpy(&Value, Mask + 8 * (Bit >> 6), 8);
  return Value;
}

bool AnyBit(const std::uint8_t* Mask, std::size_t From, std::size_t Count)
{
  for (std::size_t I = From; I < From + Count;) {
    const std::uint64_t Value = LoadWord(Mask, I);
    const std::uint64_t Bits = WordBits(I, From + Count);
    if ((Value & Bits) != 0)
      return true;
  }
  return false;
}

void SetBits(std::uint8_t* Mask, std::size_t From, std::size_t Count)
{
  for (std::size_t I = From; I < From + Count;) {
    const std::size_t Word = I >> 6;
    std::uint64_t Value = LoadWord(Mask, I);
    Value |= WordBits(I, From + Count);
    std::memcpy(Mask + 8 * Word, &Value, 8);
  }
}

bool BitAt(const std::uint8_t* Mask, std::size_t I)
{
  return ((Mask[I >> 3] >> (I & 7)) & 1) != 0;
}

}  // namespace

namespace {

// The first byte of Data, in Span of a chunk, that an earlier file wrote
// (Earlier) with another value, as an index into Data; or None.
std::size_t EarlierConflict(const std::uint8_t* Earlier, const std::uint8_t* Target, const ImageStore::ChunkSpan& Span,
                            const std::uint8_t* Data)
{
  if (AnyBit(Earlier, Span.Within, Span.Bytes))
    for (std::size_t I = 0; I < Span.Bytes; ++I)
      if (BitAt(Earlier, Span.Within + I) && Target[Span.Within + I] != Data[I])
        return I;
  return ImageStore::WriteCheck::None;
}

// Marks the bytes of Span as the loading file's in its mask (Mine), and
// counts in Check those it wrote before that Data gives another value (the
// chunk's bytes are Target; Offset is the image offset of Data).
void MarkMine(std::uint8_t* Mine, const std::uint8_t* Target, const ImageStore::ChunkSpan& Span, std::size_t Offset,
              const std::uint8_t* Data, ImageStore::WriteCheck& Check)
{
  // Most records lie within one word of the mask: tested and set at once.
  const std::size_t Word = Span.Within >> 6;
  if (((Span.Within + Span.Bytes - 1) >> 6) == Word) {
    const unsigned Shift = static_cast<unsigned>(Span.Within & 63);
    const std::uint64_t Bits = (Span.Bytes == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Span.Bytes) - 1) << Shift;
    std::uint64_t Value;
    std::memcpy(&Value, Mine + 8 * Word, 8);
    if (const std::uint64_t Before = Value & Bits; Before != 0)
      for (std::size_t I = 0; I < Span.Bytes; ++I)
        if (((Before >> (Shift + I)) & 1) != 0 && Target[Span.Within + I] != Data[I])
          Check.NoteChanged(Offset + I);
    Value |= Bits;
    std::memcpy(Mine + 8 * Word, &Value, 8);
    return;
  }
  if (AnyBit(Mine, Span.Within, Span.Bytes))
    for (std::size_t I = 0; I < Span.Bytes; ++I)
      if (BitAt(Mine, Span.Within + I) && Target[Span.Within + I] != Data[I])
        Check.NoteChanged(Offset + I);
  SetBits(Mine, Span.Within, Span.Bytes);
}

}  // namespace

std::uint8_t* ImageStore::MasksOf(Group& Holder, std::size_t Within)
{
  Mark& Of = Holder.Written[Within];
  if (Of == 0 || IsRun(Of)) {
    std::uint8_t* Masks = MaskPool.Take();
    if (Masks == nullptr)
      return nullptr;
    std::memset(Masks, 0, 2 * MaskBytes);
    if (Of != 0)
      SetBits(Masks, RunStart(Of), RunEnd(Of) - RunStart(Of));
    Of = reinterpret_cast<Mark>(Masks);
  }
  return reinterpret_cast<std::uint8_t*>(Of);
}

bool ImageStore::WriteChecked(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, WriteCheck& Check)
{
  if (!Masked)
    return Write(Offset, Data, Bytes);
  Check.From = Offset;
  while (Bytes != 0) {
    const ChunkSpan Span = SpanAt(Offset, Bytes);
    const std::size_t Within = Span.Index & (GroupChunks - 1);
    Group* Holder = GroupOf(Span.Index);
    std::uint8_t* Target = Holder != nullptr ? Holder->Chunk[Within] : nullptr;
    if (Target == nullptr) {
      if ((Target = NewChunk(Span.Index)) == nullptr)
        return false;
      Holder = GroupOf(Span.Index);
    }
    // A write that starts the chunk's one run, or goes on from its end,
    // writes no byte twice, and no earlier file wrote there: no mask is
    // needed until a write does otherwise.
    Mark& Of = Holder->Written[Within];
    if (Of == 0 || (IsRun(Of) && RunEnd(Of) == Span.Within)) {
      Of = RunMark(Of == 0 ? Span.Within : RunStart(Of), Span.Within + Span.Bytes);
      std::memcpy(Target + Span.Within, Data, Span.Bytes);
      Offset += Span.Bytes;
      Data += Span.Bytes;
      Bytes -= Span.Bytes;
      continue;
    }
    std::uint8_t* Mine = MasksOf(*Holder, Within);
    if (Mine == nullptr)
      return false;
    if (EarlierFiles)
      if (const std::size_t At = EarlierConflict(Mine + MaskBytes, Target, Span, Data); At != WriteCheck::None) {
        Check.Conflict = Offset + At;
        return true;
      }
    MarkMine(Mine, Target, Span, Offset, Data, Check);
    std::memcpy(Target + Span.Within, Data, Span.Bytes);
    Offset += Span.Bytes;
    Data += Span.Bytes;
    Bytes -= Span.Bytes;
  }
  return true;
}

void ImageStore::ForgetChunk(std::size_t Index)
{
  Group* Holder = GroupOf(Index);
  const std::size_t Within = Index & (GroupChunks - 1);
  std::uint8_t* Bytes = Holder != nullptr ? Holder->Chunk[Within] : nullptr;
  if (Bytes == nullptr)
    return;
  Mark& Of = Holder->Written[Within];
  if (!Masked || IsRun(Of)) {
    // Only the loading file wrote here.
    std::memset(Bytes, FillByte, ChunkSize(Index));
    Of = 0;
  } else if (Of != 0) {
    std::uint8_t* Mine = reinterpret_cast<std::uint8_t*>(Of);
    const std::uint8_t* Earlier = Mine + MaskBytes;
    for (std::size_t I = 0; I < ChunkSize(Index); ++I)
      if (!BitAt(Earlier, I))
        Bytes[I] = FillByte;
    std::memset(Mine, 0, MaskBytes);
  }
}

void ImageStore::ForgetFile()
{
  for (std::size_t Index = NextWritten(0); Index < Chunks; Index = NextWritten(Index + 1))
    ForgetChunk(Index);
}

bool ImageStore::NextFile()
{
  if (!Masked)
    return true;
  for (std::size_t Index = NextWritten(0); Index < Chunks; Index = NextWritten(Index + 1)) {
    Group* Holder = GroupOf(Index);
    const std::size_t Within = Index & (GroupChunks - 1);
    if (Holder->Written[Within] == 0)
      continue;
    std::uint8_t* Mine = MasksOf(*Holder, Within);
    if (Mine == nullptr)
      return false;
    std::uint8_t* Earlier = Mine + MaskBytes;
    for (std::size_t I = 0; I < MaskBytes; ++I)
      Earlier[I] = static_cast<std::uint8_t>(Earlier[I] | Mine[I]);
    std::memset(Mine, 0, MaskBytes);
  }
  EarlierFiles = true;
  return true;
}

std::size_t ImageStore::WrittenIn(std::size_t Index, std::size_t From, std::size_t Bytes) const
{
  const Group* Holder = GroupOf(Index);
  const std::size_t Within = Index & (GroupChunks - 1);
  if (Holder == nullptr || Holder->Chunk[Within] == nullptr || Holder->Written[Within] == 0)
    return 0;
  const Mark Of = Holder->Written[Within];
  const std::size_t To = From + Bytes;
  if (IsRun(Of)) {
    const std::size_t Start = std::max(From, RunStart(Of)), End = std::min(To, RunEnd(Of));
    return End > Start ? End - Start : 0;
  }
  // The bytes of any file: the loading file's mask or the earlier files'.
  const std::uint8_t* Mine = reinterpret_cast<const std::uint8_t*>(Of);
  const std::uint8_t* Earlier = Mine + MaskBytes;
  std::size_t Count = 0;
  for (std::size_t I = From; I < To;) {
    const std::uint64_t Value = LoadWord(Mine, I) | LoadWord(Earlier, I);
    Count += static_cast<std::size_t>(std::popcount(Value & WordBits(I, To)));
  }
  return Count;
}

bool ImageStore::AnyWritten(std::size_t Offset, std::size_t Bytes) const
{
  while (Bytes != 0) {
    const ChunkSpan Span = SpanAt(Offset, Bytes);
    if (WrittenIn(Span.Index, Span.Within, Span.Bytes) != 0)
      return true;
    Offset += Span.Bytes;
    Bytes -= Span.Bytes;
  }
  return false;
}

std::uint8_t ImageStore::At(std::size_t Offset) const
{
  const std::uint8_t* Bytes = Chunk(Offset >> ChunkShift);
  return Bytes != nullptr ? Bytes[Offset & (ChunkBytes - 1)] : FillByte;
}

const std::uint8_t* ImageStore::View(std::size_t Offset, std::size_t Bytes, std::uint8_t* Scratch) const
{
  const std::size_t Within = Offset & (ChunkBytes - 1);
  if (Within + Bytes <= ChunkBytes) {
    const std::uint8_t* Bytes0 = Chunk(Offset >> ChunkShift);
    return (Bytes0 != nullptr ? Bytes0 : FillRun.get()) + Within;
  }
  // Across two chunks (a block is far shorter than a chunk).
  const std::size_t First = ChunkBytes - Within;
  std::memcpy(Scratch, View(Offset, First, Scratch), First);
  std::memcpy(Scratch + First, View(Offset + First, Bytes - First, Scratch), Bytes - First);
  return Scratch;
}
