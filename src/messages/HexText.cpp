#include "messages/HexText.h"

#include <cstdio>

std::string HexValue(std::uint64_t Value)
{
  char Digits[24];
  std::snprintf(Digits, sizeof Digits, "$%llX", static_cast<unsigned long long>(Value));
  return Digits;
}

std::string Counted(std::uint64_t Count, const char* One, const char* Many)
{
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}
