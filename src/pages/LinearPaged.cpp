#include "pages/LinearPaged.h"

#include "pages/PageLayout.h"

std::uint32_t RemapLinearPaged(std::uint32_t A, std::uint32_t S, std::uint32_t E)
{
  // The first addresses of the map's last-but-one and last page.
  const std::uint32_t LowFixedPage = E + 1u - 2 * PageBytes;
  const std::uint32_t HighFixedPage = E + 1u - PageBytes;
  if (A >= S + LowFixedStart && A < S + WindowStart)
    return LowFixedPage + (A - S - LowFixedStart);
  if (A >= S + WindowStart && A <= S + WindowEnd)
    return A - WindowStart;
  if (A >= S + HighFixedStart && A <= S + (ProcessorSpaceBytes - 1))
    return HighFixedPage + (A - S - HighFixedStart);
  return A;
}

std::size_t WindowCutEnd(std::size_t Offset, std::size_t End)
{
  const std::size_t NextCut = (Offset / PageBytes + 1) * PageBytes;
  return NextCut <= ProcessorSpaceBytes && NextCut < End ? NextCut : End;
}
