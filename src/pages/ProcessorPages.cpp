#include "pages/ProcessorPages.h"

#include <utility>

namespace {

bool SamePlace(const PageRun& A, const PageRun& B)
{
  return A.Placed == B.Placed && (!A.Placed || A.Page == B.Page);
}

// Runs with the addresses First-Last cut out of them, and Laid (when given)
// put where they were.
std::vector<PageRun> CutOut(const std::vector<PageRun>& Runs, std::uint32_t First, std::uint32_t Last,
                            const PageRun* Laid)
{
  std::vector<PageRun> Made;
  Made.reserve(Runs.size() + 2);
  for (const PageRun& Run : Runs) {
    if (Run.Last < First || Run.First > Last) {
      Made.push_back(Run);
      continue;
    }
    if (Run.First < First)
      Made.push_back(PageRun{Run.First, First - 1, Run.Placed, Run.Page});
    if (Laid != nullptr && Run.First <= First)
      Made.push_back(*Laid);
    if (Run.Last > Last)
      Made.push_back(PageRun{Last + 1, Run.Last, Run.Placed, Run.Page});
  }
  return Made;
}

}  // namespace

ProcessorPages::ProcessorPages()
{
  for (unsigned Quarter = 0; Quarter < Quarters; ++Quarter)
    Runs.push_back(PageRun{Quarter * QuarterBytes, Quarter * QuarterBytes + QuarterBytes - 1, false, 0});
  Index();
}

ProcessorPages::ProcessorPages(std::uint32_t PPAGEBase, std::uint32_t NumBanks, const std::vector<PageWindow>& Windows)
{
  // The fixed pages are the map's last two, modulo 2^32.
  const std::uint32_t HiFixedPageNum = PPAGEBase + NumBanks - 1u;
  const std::uint32_t LoFixedPageNum = PPAGEBase + NumBanks - 2u;
  Runs = {
      PageRun{0x0000, 0x3FFF, false, 0},
      PageRun{0x4000, 0x7FFF, true, LoFixedPageNum},
      PageRun{0x8000, 0xBFFF, true, 0},
      PageRun{0xC000, 0xFFFF, true, HiFixedPageNum},
  };
  // The page whose fixed window is $3F's: the parts whose pages end there
  // show their second-last page at $4000.
  constexpr std::uint32_t UsualLastPage = 0x3F;
  if (HiFixedPageNum != UsualLastPage)
    DefaultLow.push_back(Runs[1]);
  // The 8-bit parts whose pages start at $00 show page $03 at $C000.
  constexpr std::uint32_t EightBitHighPage = 3;
  if (PPAGEBase == 0 && HiFixedPageNum > EightBitHighPage)
    DefaultHigh.push_back(Runs[3]);
  for (const PageWindow& Window : Windows) {
    Windowed[QuarterOf(Window.Start)] = true;
    Lay(Window);
    Uncover(Window);
  }
  Index();
}

ProcessorPlacement ProcessorPages::Place(std::uint32_t A, std::uint32_t Bytes, bool Cuts) const
{
  ProcessorPlacement Where;
  const PageRun& Run = RunOf(A);
  Where.DefaultLowBytes = DefaultLowBytes(A, Bytes);
  Where.DefaultHighBytes = DefaultHighBytes(A, std::min(Bytes, ProcessorTop + 1 - A));
  Where.LoadAddr = PlacedAddress(Run, A);
  const std::uint32_t QuarterEnd = A | (QuarterBytes - 1);
  // The processor has no address past $FFFF: bytes there are a piece that
  // no page holds, whatever the record type.
  if (Bytes != 0 && A + Bytes - 1u > ProcessorTop) {
    Where.FirstBytes = ProcessorTop + 1 - A;
    Where.Refused = static_cast<std::uint8_t>((Run.Placed ? 0 : 1) | 2);
    return Where;
  }
  if (!(Cuts && QuarterEnd < ProcessorTop && A + Bytes - 1u > QuarterEnd && Bytes != 0)) {
    Where.Refused = Run.Placed ? 0 : 1;
    return Where;
  }
  const std::uint32_t Rest = QuarterEnd + 1;
  const PageRun& Next = RunOf(Rest);
  Where.FirstBytes = Rest - A;
  Where.RestAddr = PlacedAddress(Next, Rest);
  Where.Refused = static_cast<std::uint8_t>((Run.Placed ? 0 : 1) | (Next.Placed ? 0 : 2));
  return Where;
}

void ProcessorPages::Uncover(const PageWindow& Window)
{
  DefaultLow = CutOut(DefaultLow, Window.Start, Window.End, nullptr);
  DefaultHigh = CutOut(DefaultHigh, Window.Start, Window.End, nullptr);
}

void ProcessorPages::Lay(const PageWindow& Window)
{
  const PageRun Laid{Window.Start, Window.End, true, Window.Page};
  const std::vector<PageRun> Made = CutOut(Runs, Laid.First, Laid.Last, &Laid);
  // Neighbours in one quarter that go to the same place become one run.
  Runs.clear();
  for (const PageRun& Run : Made) {
    if (!Runs.empty() && QuarterOf(Runs.back().First) == QuarterOf(Run.First) && SamePlace(Runs.back(), Run))
      Runs.back().Last = Run.Last;
    else
      Runs.push_back(Run);
  }
}

void ProcessorPages::Index()
{
  // Each quarter's runs begin where the runs of the quarters before end.
  std::size_t Run = 0;
  for (unsigned Quarter = 0; Quarter < Quarters; ++Quarter) {
    QuarterStart[Quarter] = Run;
    while (Run < Runs.size() && QuarterOf(Runs[Run].First) == Quarter)
      ++Run;
  }
  QuarterStart[Quarters] = Runs.size();
}
