// Hex coding for the record readers and writers: the one-pair tables, and
// bulk coding sixteen bytes at a time with SSE2 where the processor has it
// (one table step a byte elsewhere), which gives exactly the tables' results.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The byte of every pair of characters, indexed by the two characters read
// as one 16-bit value.
extern const std::array<std::uint8_t, std::size_t{256} * 256> HexPairValues;

// The two upper-case digits of every byte as one 16-bit value in memory order.
constexpr std::array<std::uint16_t, 256> MakeHexPairWords()
{
  constexpr char Digits[] = "0123456789ABCDEF";
  std::array<std::uint16_t, 256> Words{};
  for (unsigned B = 0; B < 256; ++B) {
    const unsigned First = static_cast<unsigned char>(Digits[B >> 4]);
    const unsigned Second = static_cast<unsigned char>(Digits[B & 0xF]);
    Words[B] = static_cast<std::uint16_t>(std::endian::native == std::endian::little ? First | Second << 8
                                                                                     : First << 8 | Second);
  }
  return Words;
}

inline constexpr std::array<std::uint16_t, 256> HexPairWords = MakeHexPairWords();

// The byte of two characters by the reader's rule: digits c - 48, a to f
// 10 to 15, anything else c - 55; the first nibble's value times 16 plus the
// second's, modulo 256.
inline std::uint8_t DecodeHexPair(const char* Pair)
{
  std::uint16_t Index;
  std::memcpy(&Index, Pair, 2);
  return HexPairValues[Index];
}

// Decodes Count pairs from Text into Out, with Sum the sum of the bytes;
// true when all 2 * Count characters were hexadecimal digits of either case.
bool DecodeHexPairs(const char* Text, std::size_t Count, std::uint8_t* Out, unsigned& Sum);

// 1 for the hexadecimal digits of either case, 0 for every other character.
inline constexpr std::array<std::uint8_t, 256> HexDigitFlags = [] {
  std::array<std::uint8_t, 256> Table{};
  for (unsigned C = 0; C < 256; ++C)
    Table[C] = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
  return Table;
}();

// True when the 2 * Count characters at Text are all hexadecimal digits;
// without a branch a character, as records are short and nearly always right.
inline bool AllHexDigits(const char* Text, std::size_t Count)
{
  unsigned Digits = 1;
  for (std::size_t I = 0; I < 2 * Count; ++I)
    Digits &= HexDigitFlags[static_cast<unsigned char>(Text[I])];
  return Digits != 0;
}

// Decodes Count pairs from Text into Out, with Sum the sum of the bytes,
// when all 2 * Count characters are hexadecimal digits of either case;
// false otherwise (Out and Sum then mean nothing). For a whole record, read
// at once: no character beyond the last pair is read.
bool DecodeHexRun(const char* Text, std::size_t Count, std::uint8_t* Out, unsigned& Sum);

// True when the 2 * Count characters at Text are all hexadecimal digits of
// either case; Sum is then the sum of the Count bytes they stand for.
bool SumHexPairs(const char* Text, std::size_t Count, unsigned& Sum);

// Writes the 2 * Count upper-case digits of Data to Out and returns the sum
// of the bytes (for the record checksum).
unsigned EncodeHexPairs(const std::uint8_t* Data, std::size_t Count, char* Out);

inline std::uint16_t HexPairWord(std::uint8_t Byte)
{
  return HexPairWords[Byte];
}
