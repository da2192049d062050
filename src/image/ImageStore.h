// Where the image's bytes live. The map is cut into chunks of 4 KiB from its
// start, and a chunk gets memory (filled with the fill byte) when a record
// first writes into it; a chunk never written is all fill byte and costs
// nothing. The chunks are found through a table of groups of 512 chunks
// (2 MiB of map each), and a group's table too exists only once one of its
// chunks is written, so a sparse 4 GiB map costs what its records cost and a
// record alone in a span of the map costs about one chunk. Chunks are
// handed out, in the order they are first written, from slabs of up to
// 2 MiB that grow as the image does: few allocations for a dense image, and
// little memory beyond the chunks for a sparse one.
//
// An image made for loading also knows, for each chunk, which bytes the
// file now loading wrote: one run of bytes, as records that follow each
// other write them, or else a mask of one bit per byte, beside another for
// the bytes earlier files of the same image wrote. They let a load tell a record that writes
// a byte again with another value from one that writes it again with the
// same value, within a file and across files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Image addresses Start to End, both included: an -exclude range.
struct ImageRange {
  std::uint32_t Start;
  std::uint32_t End;
};

// Whether image offsets [First, First + Bytes) meet a range, the ranges
// given as image addresses from MapStart.
inline bool MeetsRange(const std::vector<ImageRange>& Ranges, std::uint32_t MapStart, std::size_t First,
                       std::size_t Bytes)
{
  for (const ImageRange& Range : Ranges)
    if (Bytes != 0 && First <= Range.End - MapStart && First + Bytes - 1 >= Range.Start - MapStart)
      return true;
  return false;
}

class ImageStore {
public:
  static constexpr unsigned ChunkShift = 12;
  static constexpr std::size_t ChunkBytes = std::size_t{1} << ChunkShift;
  static constexpr unsigned GroupShift = 9;  // chunks per group: 512
  static constexpr std::size_t GroupChunks = std::size_t{1} << GroupShift;

  ImageStore() = default;
  ImageStore(ImageStore&& Other) noexcept;
  ImageStore& operator=(ImageStore&& Other) noexcept;
  ~ImageStore();

  static constexpr std::size_t MaskBytes = ChunkBytes / 8;

  // Makes an image of Size bytes, each Fill, with no chunk written; with
  // AllocateAll every chunk gets memory now, left as it is (for a caller
  // that writes every byte, and keeps no masks). False when Size is 0 or
  // memory cannot be had.
  bool Create(std::size_t Size, std::uint8_t Fill, bool AllocateAll);

  std::size_t Size() const { return Count; }
  std::uint8_t Fill() const { return FillByte; }
  std::size_t ChunkCount() const { return Chunks; }
  // Bytes of chunk Index: ChunkBytes, but the last chunk may be shorter.
  std::size_t ChunkSize(std::size_t Index) const
  {
    return Index + 1 < Chunks ? ChunkBytes : Count - (Index << ChunkShift);
  }
  // The bytes of chunk Index, or null when it was never written (all Fill()).
  const std::uint8_t* Chunk(std::size_t Index) const
  {
    const Group* Holder = Groups[Index >> GroupShift].load(std::memory_order_acquire);
    return Holder != nullptr ? Holder->Chunk[Index & (GroupChunks - 1)] : nullptr;
  }
  // The first written chunk from Index on, or ChunkCount() when none is.
  std::size_t NextWritten(std::size_t Index) const;

  // Chunk Index ready for writing: allocated and filled with Fill() when it
  // was never written. Null when the memory cannot be had. Different
  // threads may prepare and write different chunks at once.
  std::uint8_t* ChunkForWriting(std::size_t Index)
  {
    Group* Holder = Groups[Index >> GroupShift].load(std::memory_order_acquire);
    std::uint8_t* Bytes = Holder != nullptr ? Holder->Chunk[Index & (GroupChunks - 1)] : nullptr;
    return Bytes != nullptr ? Bytes : NewChunk(Index);
  }
  // The part of [Offset, Offset + Bytes) that lies in Offset's chunk.
  struct ChunkSpan {
    std::size_t Index;   // the chunk
    std::size_t Within;  // Offset's place in it
    std::size_t Bytes;   // how many of the bytes lie in it
  };
  static ChunkSpan SpanAt(std::size_t Offset, std::size_t Bytes)
  {
    const std::size_t Within = Offset & (ChunkBytes - 1);
    return ChunkSpan{Offset >> ChunkShift, Within, Bytes < ChunkBytes - Within ? Bytes : ChunkBytes - Within};
  }

  // Copies Bytes bytes to the image offset Offset (wholly within the image).
  // False when the memory for a chunk cannot be had.
  bool Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes);

  // What a checked write met.
  struct WriteCheck {
    static constexpr std::size_t None = ~std::size_t{0};
    static constexpr std::size_t MarkedBytes = 256;
    std::size_t Changed = 0;          // bytes the loading file wrote before, now given another value
    std::size_t FirstChanged = None;  // the offset of the first of them
    std::size_t Conflict = None;      // a byte an earlier file wrote, with another value
    std::size_t From = 0;             // the write's first offset
    // Which of the write's first MarkedBytes bytes are among the changed ones.
    std::uint64_t ChangedAt[MarkedBytes / 64] = {};

    void NoteChanged(std::size_t Offset)
    {
      if (Changed++ == 0)
        FirstChanged = Offset;
      if (const std::size_t I = Offset - From; I < MarkedBytes)
        ChangedAt[I >> 6] |= std::uint64_t{1} << (I & 63);
    }
    bool ChangedByte(std::size_t I) const { return ((ChangedAt[I >> 6] >> (I & 63)) & 1) != 0; }
  };
  // Write, noting in the masks the bytes written and in Check what they
  // change. A write that would change a byte of an earlier file writes
  // nothing from that chunk on and sets Check.Conflict. Needs the masks.
  bool WriteChecked(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, WriteCheck& Check);

  // Chunk Index as it was before the loading file wrote it: the fill byte
  // wherever no earlier file wrote. For a load that starts a span again.
  void ForgetChunk(std::size_t Index);
  // The same for every chunk: the loading file written not at all.
  void ForgetFile();
  // The loading file's bytes become bytes of an earlier file: the next file
  // loaded is checked against them. False when memory cannot be had.
  [[nodiscard]] bool NextFile();

  // How many bytes of chunk Index in [From, From + Bytes) a file wrote, by
  // the marks the load keeps (none in an image made with AllocateAll).
  std::size_t WrittenIn(std::size_t Index, std::size_t From, std::size_t Bytes) const;

  // True when a file wrote any of the image's bytes [Offset, Offset + Bytes).
  bool AnyWritten(std::size_t Offset, std::size_t Bytes) const;

  // The most bytes View copies into its scratch buffer: a block of records.
  static constexpr std::size_t ViewScratchBytes = 256;

  // The byte at an offset, and the bytes of [Offset, Offset + Bytes) in one
  // run: in place when they lie in one chunk, else copied into Scratch
  // (Bytes at most ViewScratchBytes then).
  std::uint8_t At(std::size_t Offset) const;
  const std::uint8_t* View(std::size_t Offset, std::size_t Bytes, std::uint8_t* Scratch) const;

private:
  // Equal slots handed out, in the order they are asked for, from slabs
  // that grow as the image does (16, 16, 32 ... 256 slots, then 512 each):
  // few allocations for a dense image, little memory beyond the slots for a
  // sparse one. A slot is taken with one atomic step, without a lock; a
  // slab is made by the thread that first reaches one of its slots.
  class SlabPool {
  public:
    // Slots of SlotBytes, at most Limit of them ever. False when the table
    // of slabs cannot be had.
    [[nodiscard]] bool Reset(std::size_t Bytes, std::size_t Limit);
    // A new slot, or null when the memory cannot be had.
    std::uint8_t* Take();
    void Release();
    void MoveFrom(SlabPool& Other);

  private:
    std::size_t NextSlot();
    static std::size_t SlabOf(std::size_t Slot);
    static std::size_t SlabStart(std::size_t Slab);
    std::size_t SlabBytes(std::size_t Slab) const;

    std::unique_ptr<std::atomic<std::uint8_t*>[]> Slabs;
    std::size_t SlabCount = 0;
    std::size_t SlotBytes = 0;
    std::size_t Slots = 0;  // the most slots the image can ask for, and the threads' runs
    std::atomic<std::size_t> HandedOut{0};
    std::uint64_t Generation = 0;  // a new one at every Reset, Release and move: a thread's run of slots is of one
  };

  // Which bytes of a chunk were written, one word a chunk: 0 when no file
  // wrote any; an odd value while the loading file's bytes are one run and
  // no earlier file wrote there (RunMark); else the chunk's two masks, each
  // MaskBytes: the loading file's bytes, then earlier files' bytes.
  using Mark = std::uintptr_t;
  static constexpr unsigned RunBits = 13;  // an offset in a chunk, 0 to ChunkBytes
  static Mark RunMark(std::size_t Start, std::size_t End) { return (Mark{Start} << RunBits | End) << 1 | 1; }
  static bool IsRun(Mark Of) { return (Of & 1) != 0; }
  static std::size_t RunStart(Mark Of) { return (Of >> (RunBits + 1)) & ((std::size_t{1} << RunBits) - 1); }
  static std::size_t RunEnd(Mark Of) { return (Of >> 1) & ((std::size_t{1} << RunBits) - 1); }

  struct Group {
    std::uint8_t* Chunk[GroupChunks];
    Mark Written[GroupChunks];
  };
  std::uint8_t* NewChunk(std::size_t Index);
  Group* GroupOf(std::size_t Index) const { return Groups[Index >> GroupShift].load(std::memory_order_acquire); }
  // The masks of a chunk, made from its run when it has none yet; null when
  // memory cannot be had.
  std::uint8_t* MasksOf(Group& Holder, std::size_t Within);
  void Release();

  std::unique_ptr<std::atomic<Group*>[]> Groups;
  std::unique_ptr<std::uint8_t[]> FillRun;  // one chunk of Fill(), for views of unwritten chunks
  std::size_t Count = 0;
  std::size_t Chunks = 0;
  std::size_t GroupCount = 0;
  std::uint8_t FillByte = 0xFF;
  bool Masked = false;  // every chunk has its mask of the loading file's bytes

  SlabPool ChunkPool;
  SlabPool MaskPool;
  bool EarlierFiles = false;  // a file was loaded before the loading one
};
