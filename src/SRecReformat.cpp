#include "SRecReformat.h"

#include "Globals.h"
#include "operations/ImageConversion.h"
#include "pages/PageLayout.h"

std::uint32_t LinearPagedRemap(std::uint32_t A)
{
  return RemapLinearPaged(A, MapStartAddr, MapEndAddr);
}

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

unsigned SRecReformat()
{
  ConversionSteps Steps{true, LinearPaged != 0, LinearPaged ? RemapLinearPaged : nullptr};
  return ConvertImageFile(Steps);
}
