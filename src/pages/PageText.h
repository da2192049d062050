// Pages and the processor's addresses as every message of the program
// words them: pages in two hexadecimal digits or more ("$0C"), processor
// addresses in four ("$1400"), a page and window address as "$0C:8000".
#pragma once

#include <cstdint>
#include <string>

std::string PageNumberText(std::uint64_t Page);
std::string ProcessorAddressText(std::uint32_t Address);
std::string PageWindowText(std::uint32_t Page, std::uint32_t Window);
// A linear address as the page and window address that show it.
std::string PagedAddressText(std::uint32_t Linear);
// "$8000-$BFFF": the window that PPAGE selects a page for.
std::string WindowRangeText();
// "$4000-$7FFF": the low fixed window.
std::string LowFixedRangeText();
// "$C000-$FFFF": the high fixed window.
std::string HighFixedRangeText();
// "$0000-$3FFF, $4000-$7FFF, $8000-$BFFF or $C000-$FFFF": the quarters.
std::string QuartersText();
