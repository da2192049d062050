#include "pages/PageText.h"

#include <cstdio>

#include "pages/PageLayout.h"

std::string PageNumberText(std::uint64_t Page)
{
  char Text[24];
  std::snprintf(Text, sizeof Text, "$%02llX", static_cast<unsigned long long>(Page));
  return Text;
}

std::string ProcessorAddressText(std::uint32_t Address)
{
  char Text[16];
  std::snprintf(Text, sizeof Text, "$%04X", static_cast<unsigned>(Address));
  return Text;
}

std::string PageWindowText(std::uint32_t Page, std::uint32_t Window)
{
  char Text[24];
  std::snprintf(Text, sizeof Text, "$%02X:%04X", static_cast<unsigned>(Page), static_cast<unsigned>(Window));
  return Text;
}

std::string PagedAddressText(std::uint32_t Linear)
{
  return PageWindowText(PageOf(Linear), WindowAddrOf(Linear));
}

std::string WindowRangeText()
{
  return ProcessorAddressText(WindowStart) + "-" + ProcessorAddressText(WindowEnd);
}

std::string LowFixedRangeText()
{
  return ProcessorAddressText(LowFixedStart) + "-" + ProcessorAddressText(WindowStart - 1);
}

std::string HighFixedRangeText()
{
  return ProcessorAddressText(HighFixedStart) + "-" + ProcessorAddressText(0xFFFF);
}

std::string QuartersText()
{
  std::string Text;
  for (std::uint32_t First = 0; First < ProcessorSpaceBytes; First += PageBytes)
    Text += (First == 0                                 ? ""
             : First + PageBytes == ProcessorSpaceBytes ? " or "
                                                        : ", ") +
            ProcessorAddressText(First) + "-" + ProcessorAddressText(First + PageBytes - 1);
  return Text;
}
