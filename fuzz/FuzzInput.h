// Splits a fuzzer's input into settings taken from its front and the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Hands out the input from the front, each byte taken moving the start on, so the order of calls
// decides which byte feeds which setting. The bytes are borrowed and must outlive the object and
// its views.
class FuzzInput {
public:
  FuzzInput(const std::uint8_t* Data, std::size_t Size) : Data(Data), Size(Size) {}

  // Once the input is used up this gives 0 and moves nothing, so short inputs still yield
  // settings.
  std::uint8_t Byte() { return Size ? (--Size, *Data++) : 0; }
  std::uint32_t Word()
  {
    // The first byte ends up highest: 01 02 03 04 gives 0x01020304, and 01 02 alone gives
    // 0x01020000.
    std::uint32_t Value = 0;
    for (int I = 0; I < 4; ++I)
      Value = Value << 8 | Byte();
    return Value;
  }
  std::string_view Rest() const { return {reinterpret_cast<const char*>(Data), Size}; }

private:
  const std::uint8_t* Data;
  std::size_t Size;
};

// Stops the run with a message: a finding.
#define FUZZ_CHECK(Condition)                                                                                          \
  do {                                                                                                                 \
    if (!(Condition)) {                                                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Condition);                               \
      std::abort();                                                                                                    \
    }                                                                                                                  \
  } while (0)
