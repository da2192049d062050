// Where the image's bytes live. The map is cut into chunks of 4 KiB from its
// start, and a chunk gets memory (filled with the fill byte) when a record
// first writes into it; a chunk never written is all fill byte and costs
// nothing. The chunks are found through a table of groups of 512 chunks
// (2 MiB of map each), and a group's table too exists only once one of its
// chunks is written, so a sparse 4 GiB map costs what its records cost and a
// record alone in a stretch of the map costs about one chunk. Chunks are
// handed out, in the order they are first written, from slabs of up to
// 2 MiB that grow as the image does: few allocations for a dense image, and
// little memory beyond the chunks for a sparse one.
//
// An image made for loading also keeps, beside each chunk, two masks of one
// bit per byte: the bytes the file now loading wrote, and the bytes earlier
// files of the same image wrote. They let a load tell a record that writes
// a byte again with another value from one that writes it again with the
// same value, within a file and across files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class FlashImage {
public:
  static constexpr unsigned ChunkShift = 12;
  static constexpr std::size_t ChunkBytes = std::size_t{1} << ChunkShift;
  static constexpr unsigned GroupShift = 9;  // chunks per group: 512
  static constexpr std::size_t GroupChunks = std::size_t{1} << GroupShift;

  FlashImage() = default;
  FlashImage(FlashImage&& Other) noexcept;
  FlashImage& operator=(FlashImage&& Other) noexcept;
  ~FlashImage();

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
    const Group* Part = Groups[Index >> GroupShift].load(std::memory_order_acquire);
    return Part != nullptr ? Part->Chunk[Index & (GroupChunks - 1)] : nullptr;
  }
  // The first written chunk from Index on, or ChunkCount() when none is.
  std::size_t NextWritten(std::size_t Index) const;

  // Chunk Index ready for writing: allocated and filled with Fill() when it
  // was never written. Null when the memory cannot be had. Different
  // threads may prepare and write different chunks at once.
  std::uint8_t* ChunkForWriting(std::size_t Index)
  {
    Group* Part = Groups[Index >> GroupShift].load(std::memory_order_acquire);
    std::uint8_t* Bytes = Part != nullptr ? Part->Chunk[Index & (GroupChunks - 1)] : nullptr;
    return Bytes != nullptr ? Bytes : NewChunk(Index);
  }
  // The part of [Offset, Offset + Bytes) that lies in Offset's chunk.
  struct ChunkPart {
    std::size_t Index;   // the chunk
    std::size_t Within;  // Offset's place in it
    std::size_t Bytes;   // how many of the bytes lie in it
  };
  static ChunkPart PartAt(std::size_t Offset, std::size_t Bytes)
  {
    const std::size_t Within = Offset & (ChunkBytes - 1);
    return ChunkPart{Offset >> ChunkShift, Within, Bytes < ChunkBytes - Within ? Bytes : ChunkBytes - Within};
  }

  // Copies Bytes bytes to the image offset Offset (wholly within the image).
  // False when the memory for a chunk cannot be had.
  bool Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes);

  // What a checked write met.
  struct WriteCheck {
    static constexpr std::size_t None = ~std::size_t{0};
    std::size_t Changed = 0;          // bytes the loading file wrote before, now given another value
    std::size_t FirstChanged = None;  // the offset of the first of them
    std::size_t Conflict = None;      // a byte an earlier file wrote, with another value
  };
  // Write, noting in the masks the bytes written and in Check what they
  // change. A write that would change a byte of an earlier file writes
  // nothing from that chunk on and sets Check.Conflict. Needs the masks.
  bool WriteChecked(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, WriteCheck& Check);

  // Chunk Index as it was before the loading file wrote it: the fill byte
  // wherever no earlier file wrote. For a load that starts a stretch again.
  void ForgetChunk(std::size_t Index);
  // The same for every chunk: the loading file written not at all.
  void ForgetFile();
  // The loading file's bytes become bytes of an earlier file: the next file
  // loaded is checked against them.
  void NextFile();

  // The most bytes View copies into its scratch room: a block of records.
  static constexpr std::size_t ViewScratchBytes = 256;

  // The byte at an offset, and the bytes of [Offset, Offset + Bytes) in one
  // run: in place when they lie in one chunk, else copied into Scratch
  // (Bytes at most ViewScratchBytes then).
  std::uint8_t At(std::size_t Offset) const;
  const std::uint8_t* View(std::size_t Offset, std::size_t Bytes, std::uint8_t* Scratch) const;

private:
  struct Group {
    std::uint8_t* Chunk[GroupChunks];
  };
  std::uint8_t* NewChunk(std::size_t Index);
  std::uint8_t* TakeChunkMemory();
  void Release();
  // The loading file's mask and the earlier files' mask of a chunk.
  static std::uint8_t* FileMask(std::uint8_t* Bytes) { return Bytes + ChunkBytes; }
  static std::uint8_t* EarlierMask(std::uint8_t* Bytes) { return Bytes + ChunkBytes + MaskBytes; }

  // Slabs hold from MinSlabChunks to MaxSlabChunks chunks.
  static constexpr std::size_t MinSlabChunks = 16;
  static constexpr std::size_t MaxSlabChunks = 512;

  std::unique_ptr<std::atomic<Group*>[]> Groups;
  std::unique_ptr<std::uint8_t[]> FillRun;  // one chunk of Fill(), for views of unwritten chunks
  std::size_t Count = 0;
  std::size_t Chunks = 0;
  std::size_t GroupCount = 0;
  std::uint8_t FillByte = 0xFF;
  bool Masked = false;              // chunks carry the two masks
  std::size_t SlotBytes = ChunkBytes;  // a chunk and its masks

  // The slabs, and what is left of the newest one. Threads take chunks
  // under a lock of their own (a spin lock: chunks are taken seldom).
  std::atomic_flag SlabLock;
  std::unique_ptr<std::unique_ptr<std::uint8_t[]>[]> Slabs;
  std::size_t SlabCount = 0;
  std::size_t SlabRoom = 0;     // places in Slabs
  std::size_t HandedOut = 0;    // chunks given out
  std::uint8_t* SlabNext = nullptr;
  std::size_t SlabLeft = 0;     // chunks left in the newest slab
};
