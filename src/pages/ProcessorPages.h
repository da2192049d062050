// Which page each processor address of a banked file lies on. The
// processor's 64 KB are four 16 KB quarters; by default $0000-$3FFF is on no
// page (refused), $4000-$7FFF on the map's last-but-one page, $8000-$BFFF on
// page $00 (the window without a page byte) and $C000-$FFFF on the map's
// last page. -win ranges (and -lfp, a range of $4000-$7FFF) give addresses
// another page, the later range winning where ranges overlap. An address on
// page P is placed at P * $4000 + (A & $3FFF), modulo 2^32.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// One -win range (or -lfp), as the command line gave it: processor
// addresses Start to End, within one quarter, on page Page.
struct PageWindow {
  std::uint32_t Start;
  std::uint32_t End;
  std::uint32_t Page;
};

// Where a record at a processor address goes: its bytes from the start
// (all of them, or up to the end of its quarter when it is cut) to
// LoadAddr, the rest to RestAddr; Refused names the pieces no page holds
// (bit 0 the first, bit 1 the rest).
struct ProcessorPlacement {
  std::uint32_t LoadAddr = 0;
  std::uint32_t FirstBytes = 0;  // 0: the record is one piece
  std::uint32_t RestAddr = 0;
  std::uint8_t Refused = 0;
  std::uint32_t DefaultLowBytes = 0;   // what DefaultLowBytes counts of the record
  std::uint32_t DefaultHighBytes = 0;  // what DefaultHighBytes counts of the record
};

// A run of processor addresses that go to the same place.
struct PageRun {
  std::uint32_t First;  // processor addresses First to Last, within one quarter
  std::uint32_t Last;
  bool Placed;  // on page Page; else refused
  std::uint32_t Page;
};

inline constexpr std::uint32_t QuarterBytes = 0x4000;
inline constexpr std::uint32_t ProcessorTop = 0xFFFF;  // the processor's last address
inline constexpr unsigned Quarters = 4;

// The quarter of a processor address, 0 to 3.
constexpr unsigned QuarterOf(std::uint32_t ProcessorAddr)
{
  return static_cast<unsigned>((ProcessorAddr >> 14) & 3);
}

class ProcessorPages {
public:
  // Every address refused: for an empty value.
  ProcessorPages();

  // The pages of a map of NumBanks pages from PPAGEBase, with Windows laid
  // over the defaults in order.
  ProcessorPages(std::uint32_t PPAGEBase, std::uint32_t NumBanks, const std::vector<PageWindow>& Windows);

  // The run that holds processor address A ($0000-$FFFF).
  const PageRun& RunOf(std::uint32_t A) const
  {
    const unsigned Quarter = QuarterOf(A);
    std::size_t Index = QuarterStart[Quarter];
    while (A > Runs[Index].Last)
      ++Index;
    return Runs[Index];
  }

  // The place of a record of Bytes bytes at processor address A. An S1
  // record (Cuts) that runs past the end of its quarter ($3FFF, $7FFF,
  // $BFFF) is cut there, and its rest placed by the address it starts at
  // (an S2 record of page $00 runs on in the image there). Any record that
  // runs past $FFFF is cut there, and its rest is on no page.
  ProcessorPlacement Place(std::uint32_t A, std::uint32_t Bytes, bool Cuts) const;

  // How many of the Count processor addresses from First lie at
  // $4000-$7FFF where the map's own rule places them (no -lfp or -win range
  // covers them), when that rule is worth a warning: the map's last page is
  // not $3F, so its second-last page may not be the part's page there.
  std::uint32_t DefaultLowBytes(std::uint32_t First, std::uint32_t Count) const
  {
    return BytesIn(DefaultLow, First, Count);
  }

  // The same for $C000-$FFFF, worth a warning when the map's pages start
  // at $00 and run past $03: an 8-bit part shows page $03 there, not the
  // map's last page.
  std::uint32_t DefaultHighBytes(std::uint32_t First, std::uint32_t Count) const
  {
    return BytesIn(DefaultHigh, First, Count);
  }

  // True when a -win range (or -lfp) lies in the quarter.
  bool WindowIn(unsigned Quarter) const { return Windowed[Quarter]; }

  // The runs of one quarter, in address order; neighbours go to different places.
  const PageRun* QuarterRuns(unsigned Quarter, std::size_t& Count) const
  {
    Count = QuarterStart[Quarter + 1] - QuarterStart[Quarter];
    return Runs.data() + QuarterStart[Quarter];
  }

private:
  static std::uint32_t BytesIn(const std::vector<PageRun>& Runs, std::uint32_t First, std::uint32_t Count)
  {
    std::uint32_t Bytes = 0;
    for (const PageRun& Run : Runs)
      if (First <= Run.Last && First + Count > Run.First)
        Bytes += std::min(First + Count - 1, Run.Last) - std::max(First, Run.First) + 1;
    return Bytes;
  }
  void Lay(const PageWindow& Window);
  void Uncover(const PageWindow& Window);
  void Index();

  std::vector<PageRun> Runs;         // in address order, covering $0000-$FFFF
  std::vector<PageRun> DefaultLow;   // what DefaultLowBytes counts
  std::vector<PageRun> DefaultHigh;  // what DefaultHighBytes counts
  bool Windowed[Quarters] = {};
  std::size_t QuarterStart[Quarters + 1] = {};
};

// Where processor address A of a run goes: its page's start plus A's offset
// in its quarter, modulo 2^32.
constexpr std::uint32_t PlacedAddress(const PageRun& Run, std::uint32_t A)
{
  return Run.Page * QuarterBytes + (A & (QuarterBytes - 1));
}
