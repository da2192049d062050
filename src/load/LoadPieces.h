// What the two readings of a large file have in common. The file is cut into pieces
// at white space, each read on a thread of its own (ParallelLoad). The
// image is cut into regions of 64 KiB; a region belongs to the first piece
// that writes into it, and only that piece writes it while the pieces run;
// a piece that meets a region of another marks it shared and leaves it.
// Every piece notes which spans of text wrote to which region, so that
// every shared region can be made again afterwards, from the fill, by
// reading those spans in file order (SharedRegions).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "Errors.h"
#include "codec/StrictCheck.h"
#include "image/ImageStore.h"
#include "load/TokenReader.h"
#include "platform/GrowingList.h"
#include "platform/InputText.h"

inline constexpr unsigned RegionShift = 16;
inline constexpr std::size_t RegionBytes = std::size_t{1} << RegionShift;

// A chunk's marks of which bytes the loading file wrote are written by the
// piece that owns the chunk's region alone: a region is whole chunks.
static_assert(RegionBytes % ImageStore::ChunkBytes == 0, "a region is a whole number of the image's chunks");

// How much a piece reads at a time.
inline constexpr std::size_t PieceReadBytes = std::size_t{256} << 10;

// The records of text [Begin, End) wrote into region Region.
struct Note {
  std::uint64_t Begin;
  std::uint64_t End;
  std::size_t Region;
};

// One piece of the text: it reads the tokens that begin in [Begin, End),
// and keeps what its reading met.
struct Piece {
  std::uint64_t Begin = 0;
  std::uint64_t End = 0;
  StrictFileState Strict;
  FileReport Report;
  GrowingList<Note> Notes;
};

// How the first reading of the pieces ended: the file is loaded, or it met
// anything the user is to be reported (a refusal, a token -strict would
// refuse, a byte written again with another value, data left out) and is
// loaded again token by token, or the memory ran out.
enum class PiecesOutcome : std::uint8_t { Loaded, NeedsFullLoad, OutOfMemory };

// Which piece owns each region.
class RegionOwners {
public:
  // Regions enough for an image of ImageSize bytes, owned by none. False
  // when the memory cannot be had.
  bool Make(std::size_t ImageSize)
  {
    Regions = (ImageSize + RegionBytes - 1) >> RegionShift;
    // Each entry starts at 0 (std::atomic's default constructor).
    Owner.reset(new (std::nothrow) std::atomic<std::uint32_t>[Regions]);
    return Owner != nullptr;
  }

  std::size_t Count() const { return Regions; }

  // True when piece Me (from 1) owns Region, which it takes when no piece
  // did; otherwise the region is marked shared.
  bool Claim(std::size_t Region, std::uint32_t Me)
  {
    std::atomic<std::uint32_t>& Slot = Owner[Region];
    std::uint32_t Holder = Slot.load(std::memory_order_relaxed);
    if (Holder == 0 && Slot.compare_exchange_strong(Holder, Me, std::memory_order_relaxed))
      return true;
    if ((Holder & OwnerBits) == Me)
      return true;
    if ((Holder & SharedBit) == 0) {
      Slot.fetch_or(SharedBit, std::memory_order_relaxed);
      Shared.store(true, std::memory_order_relaxed);
    }
    return false;
  }

  // True once any region is shared.
  bool AnyShared() const { return Shared.load(std::memory_order_relaxed); }

  // True once a second piece met Region.
  bool IsShared(std::size_t Region) const { return (Owner[Region].load(std::memory_order_relaxed) & SharedBit) != 0; }

private:
  // 0, or the owning piece's index + 1; SharedBit once another piece met it.
  static constexpr std::uint32_t SharedBit = 0x80000000u;
  static constexpr std::uint32_t OwnerBits = SharedBit - 1;

  std::unique_ptr<std::atomic<std::uint32_t>[]> Owner;
  std::size_t Regions = 0;
  std::atomic<bool> Shared{false};
};
