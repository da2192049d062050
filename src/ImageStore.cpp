#include "ImageStore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

FlashImage::FlashImage(FlashImage&& Other) noexcept
{
  *this = std::move(Other);
}

FlashImage& FlashImage::operator=(FlashImage&& Other) noexcept
{
  if (this != &Other) {
    Release();
    Groups = std::move(Other.Groups);
    FillRun = std::move(Other.FillRun);
    Slabs = std::move(Other.Slabs);
    SlabCount = std::exchange(Other.SlabCount, 0);
    SlabRoom = std::exchange(Other.SlabRoom, 0);
    HandedOut = std::exchange(Other.HandedOut, 0);
    SlabNext = std::exchange(Other.SlabNext, nullptr);
    SlabLeft = std::exchange(Other.SlabLeft, 0);
    Count = std::exchange(Other.Count, 0);
    Chunks = std::exchange(Other.Chunks, 0);
    GroupCount = std::exchange(Other.GroupCount, 0);
    FillByte = Other.FillByte;
    Masked = Other.Masked;
    SlotBytes = Other.SlotBytes;
  }
  return *this;
}

FlashImage::~FlashImage()
{
  Release();
}

void FlashImage::Release()
{
  if (!Groups)
    return;
  for (std::size_t G = 0; G < GroupCount; ++G) {
    Group* Part = Groups[G].load(std::memory_order_relaxed);
    delete Part;
  }
  Groups.reset();
  FillRun.reset();
  Slabs.reset();
  Count = Chunks = GroupCount = 0;
  SlabCount = SlabRoom = HandedOut = SlabLeft = 0;
  SlabNext = nullptr;
}

bool FlashImage::Create(std::size_t Size, std::uint8_t Fill, bool AllocateAll)
{
  Release();
  if (Size == 0)
    return false;
  Count = Size;
  Chunks = (Size + ChunkBytes - 1) >> ChunkShift;
  GroupCount = (Chunks + GroupChunks - 1) >> GroupShift;
  FillByte = Fill;
  Masked = !AllocateAll;
  SlotBytes = Masked ? ChunkBytes + 2 * MaskBytes : ChunkBytes;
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

std::uint8_t* FlashImage::NewChunk(std::size_t Index)
{
  std::atomic<Group*>& Slot = Groups[Index >> GroupShift];
  Group* Part = Slot.load(std::memory_order_acquire);
  if (Part == nullptr) {
    // Two threads may make the same group at once: the first one's stays.
    Group* Made = new (std::nothrow) Group{};
    if (Made == nullptr)
      return nullptr;
    if (Slot.compare_exchange_strong(Part, Made, std::memory_order_acq_rel, std::memory_order_acquire))
      Part = Made;
    else
      delete Made;
  }
  std::uint8_t*& Bytes = Part->Chunk[Index & (GroupChunks - 1)];
  if (Bytes == nullptr) {
    Bytes = TakeChunkMemory();
    if (Bytes != nullptr) {
      std::memset(Bytes, FillByte, ChunkSize(Index));
      if (Masked)
        std::memset(FileMask(Bytes), 0, 2 * MaskBytes);
    }
  }
  return Bytes;
}

std::uint8_t* FlashImage::TakeChunkMemory()
{
  while (SlabLock.test_and_set(std::memory_order_acquire)) {
  }
  std::uint8_t* Bytes = nullptr;
  if (SlabLeft == 0) {
    // The next slab: as many chunks as were handed out so far, within the
    // bounds, and never more than the image can still ask for.
    const std::size_t Wanted = std::clamp(HandedOut, MinSlabChunks, MaxSlabChunks);
    const std::size_t Take = std::min(Wanted, Chunks - HandedOut);
    if (SlabCount == SlabRoom) {
      const std::size_t Larger = SlabRoom == 0 ? 16 : 2 * SlabRoom;
      std::unique_ptr<std::unique_ptr<std::uint8_t[]>[]> Grown(new (std::nothrow) std::unique_ptr<std::uint8_t[]>[Larger]);
      if (Grown) {
        for (std::size_t I = 0; I < SlabCount; ++I)
          Grown[I] = std::move(Slabs[I]);
        Slabs = std::move(Grown);
        SlabRoom = Larger;
      }
    }
    if (SlabCount < SlabRoom && Take != 0) {
      Slabs[SlabCount].reset(new (std::nothrow) std::uint8_t[Take * SlotBytes]);
      if (Slabs[SlabCount]) {
        SlabNext = Slabs[SlabCount++].get();
        SlabLeft = Take;
      }
    }
  }
  if (SlabLeft != 0) {
    Bytes = SlabNext;
    SlabNext += SlotBytes;
    --SlabLeft;
    ++HandedOut;
  }
  SlabLock.clear(std::memory_order_release);
  return Bytes;
}

std::size_t FlashImage::NextWritten(std::size_t Index) const
{
  while (Index < Chunks) {
    const Group* Part = Groups[Index >> GroupShift].load(std::memory_order_acquire);
    if (Part == nullptr) {
      // A group never made holds no written chunk: on to the next one.
      Index = ((Index >> GroupShift) + 1) << GroupShift;
      continue;
    }
    if (Part->Chunk[Index & (GroupChunks - 1)] != nullptr)
      return Index;
    ++Index;
  }
  return Chunks;
}

bool FlashImage::Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
{
  while (Bytes != 0) {
    const ChunkPart Part = PartAt(Offset, Bytes);
    std::uint8_t* Target = ChunkForWriting(Part.Index);
    if (Target == nullptr)
      return false;
    std::memcpy(Target + Part.Within, Data, Part.Bytes);
    Offset += Part.Bytes;
    Data += Part.Bytes;
    Bytes -= Part.Bytes;
  }
  return true;
}

namespace {

// Masks hold bit I & 7 of byte I >> 3 for byte I of a chunk.
bool AnyBit(const std::uint8_t* Mask, std::size_t From, std::size_t Count)
{
  std::size_t I = From;
  const std::size_t End = From + Count;
  for (; I < End && (I & 7) != 0; ++I)
    if ((Mask[I >> 3] >> (I & 7)) & 1)
      return true;
  for (; I + 8 <= End; I += 8)
    if (Mask[I >> 3] != 0)
      return true;
  for (; I < End; ++I)
    if ((Mask[I >> 3] >> (I & 7)) & 1)
      return true;
  return false;
}

bool BitAt(const std::uint8_t* Mask, std::size_t I)
{
  return ((Mask[I >> 3] >> (I & 7)) & 1) != 0;
}

void SetBits(std::uint8_t* Mask, std::size_t From, std::size_t Count)
{
  std::size_t I = From;
  const std::size_t End = From + Count;
  for (; I < End && (I & 7) != 0; ++I)
    Mask[I >> 3] = static_cast<std::uint8_t>(Mask[I >> 3] | (1u << (I & 7)));
  for (; I + 8 <= End; I += 8)
    Mask[I >> 3] = 0xFF;
  for (; I < End; ++I)
    Mask[I >> 3] = static_cast<std::uint8_t>(Mask[I >> 3] | (1u << (I & 7)));
}

}  // namespace

bool FlashImage::WriteChecked(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, WriteCheck& Check)
{
  if (!Masked)
    return Write(Offset, Data, Bytes);
  while (Bytes != 0) {
    const ChunkPart Part = PartAt(Offset, Bytes);
    std::uint8_t* Target = ChunkForWriting(Part.Index);
    if (Target == nullptr)
      return false;
    std::uint8_t* Mine = FileMask(Target);
    const std::uint8_t* Earlier = EarlierMask(Target);
    if (AnyBit(Earlier, Part.Within, Part.Bytes))
      for (std::size_t I = 0; I < Part.Bytes; ++I)
        if (BitAt(Earlier, Part.Within + I) && Target[Part.Within + I] != Data[I]) {
          Check.Conflict = Offset + I;
          return true;
        }
    if (AnyBit(Mine, Part.Within, Part.Bytes))
      for (std::size_t I = 0; I < Part.Bytes; ++I)
        if (BitAt(Mine, Part.Within + I) && Target[Part.Within + I] != Data[I]) {
          if (Check.Changed++ == 0)
            Check.FirstChanged = Offset + I;
        }
    std::memcpy(Target + Part.Within, Data, Part.Bytes);
    SetBits(Mine, Part.Within, Part.Bytes);
    Offset += Part.Bytes;
    Data += Part.Bytes;
    Bytes -= Part.Bytes;
  }
  return true;
}

void FlashImage::ForgetChunk(std::size_t Index)
{
  const Group* Part = Groups[Index >> GroupShift].load(std::memory_order_acquire);
  std::uint8_t* Bytes = Part != nullptr ? Part->Chunk[Index & (GroupChunks - 1)] : nullptr;
  if (Bytes == nullptr)
    return;
  if (!Masked) {
    std::memset(Bytes, FillByte, ChunkSize(Index));
    return;
  }
  const std::uint8_t* Earlier = EarlierMask(Bytes);
  const std::size_t Size = ChunkSize(Index);
  for (std::size_t I = 0; I < Size; ++I)
    if (!BitAt(Earlier, I))
      Bytes[I] = FillByte;
  std::memset(FileMask(Bytes), 0, MaskBytes);
}

void FlashImage::ForgetFile()
{
  for (std::size_t Index = NextWritten(0); Index < Chunks; Index = NextWritten(Index + 1))
    ForgetChunk(Index);
}

void FlashImage::NextFile()
{
  if (!Masked)
    return;
  for (std::size_t Index = NextWritten(0); Index < Chunks; Index = NextWritten(Index + 1)) {
    std::uint8_t* Bytes = ChunkForWriting(Index);
    std::uint8_t* Mine = FileMask(Bytes);
    std::uint8_t* Earlier = EarlierMask(Bytes);
    for (std::size_t I = 0; I < MaskBytes; ++I)
      Earlier[I] = static_cast<std::uint8_t>(Earlier[I] | Mine[I]);
    std::memset(Mine, 0, MaskBytes);
  }
}

std::uint8_t FlashImage::At(std::size_t Offset) const
{
  const std::uint8_t* Bytes = Chunk(Offset >> ChunkShift);
  return Bytes != nullptr ? Bytes[Offset & (ChunkBytes - 1)] : FillByte;
}

const std::uint8_t* FlashImage::View(std::size_t Offset, std::size_t Bytes, std::uint8_t* Scratch) const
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
