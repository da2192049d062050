#include "codec/FastHex.h"

#include "platform/CpuFeatures.h"

namespace {

// Nibble value of every character, kept to 8 bits.
constexpr std::array<std::uint8_t, 256> MakeNibbleTable()
{
  std::array<std::uint8_t, 256> Table{};
  for (unsigned C = 0; C < 256; ++C) {
    if (C >= '0' && C <= '9')
      Table[C] = static_cast<std::uint8_t>(C - 48);
    else if (C >= 'a' && C <= 'f')
      Table[C] = static_cast<std::uint8_t>(C - 'a' + 10);
    else
      Table[C] = static_cast<std::uint8_t>(C - 55);
  }
  return Table;
}

constexpr std::array<std::uint8_t, 256> NibbleValue = MakeNibbleTable();

#ifdef TOVAMAR_SSE2

// Nibble values of sixteen characters when every one is a hex digit of
// either case; false otherwise (the caller then takes the table path).
inline bool HexNibbles(__m128i Chars, __m128i& Nibbles)
{
  const __m128i Digit =
      _mm_and_si128(_mm_cmpgt_epi8(Chars, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(Chars, _mm_set1_epi8('9' + 1)));
  const __m128i Folded = _mm_or_si128(Chars, _mm_set1_epi8(0x20));
  const __m128i Letter =
      _mm_and_si128(_mm_cmpgt_epi8(Folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(Folded, _mm_set1_epi8('f' + 1)));
  if (_mm_movemask_epi8(_mm_or_si128(Digit, Letter)) != 0xFFFF)
    return false;
  Nibbles = _mm_or_si128(_mm_and_si128(Digit, _mm_sub_epi8(Chars, _mm_set1_epi8('0'))),
                         _mm_and_si128(Letter, _mm_sub_epi8(Folded, _mm_set1_epi8('a' - 10))));
  return true;
}

// Nibble values of sixteen characters, with Valid cleared in every lane
// whose character is no hex digit (the value there means nothing).
inline __m128i HexNibbleValues(__m128i Chars, __m128i& Valid)
{
  const __m128i FromDigit = _mm_sub_epi8(Chars, _mm_set1_epi8('0'));
  const __m128i Digit = _mm_cmpeq_epi8(_mm_min_epu8(FromDigit, _mm_set1_epi8(9)), FromDigit);
  const __m128i FromLetter = _mm_sub_epi8(_mm_or_si128(Chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i Letter = _mm_cmpeq_epi8(_mm_min_epu8(FromLetter, _mm_set1_epi8(5)), FromLetter);
  Valid = _mm_and_si128(Valid, _mm_or_si128(Digit, Letter));
  return _mm_or_si128(_mm_and_si128(Digit, FromDigit),
                      _mm_andnot_si128(Digit, _mm_add_epi8(FromLetter, _mm_set1_epi8(10))));
}

// Sixteen nibbles, high one first in memory, into eight bytes in the low
// byte of each 16-bit lane.
inline __m128i JoinNibbles(__m128i Nibbles)
{
  const __m128i High = _mm_slli_epi16(_mm_and_si128(Nibbles, _mm_set1_epi16(0x00FF)), 4);
  return _mm_or_si128(High, _mm_srli_epi16(Nibbles, 8));
}

inline __m128i AsciiDigits(__m128i Nibbles)
{
  const __m128i Letters = _mm_and_si128(_mm_cmpgt_epi8(Nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
  return _mm_add_epi8(_mm_add_epi8(Nibbles, _mm_set1_epi8('0')), Letters);
}

#endif

}  // namespace

// Built when the program starts, from the nibble rule.
const std::array<std::uint8_t, std::size_t{256}* 256> HexPairValues = [] {
  std::array<std::uint8_t, std::size_t{256} * 256> Values{};
  for (unsigned High = 0; High < 256; ++High)
    for (unsigned Low = 0; Low < 256; ++Low) {
      const char Pair[2] = {static_cast<char>(High), static_cast<char>(Low)};
      std::uint16_t Index;
      std::memcpy(&Index, Pair, 2);
      Values[Index] = static_cast<std::uint8_t>((NibbleValue[High] << 4) + NibbleValue[Low]);
    }
  return Values;
}();

bool DecodeHexPairs(const char* Text, std::size_t Count, std::uint8_t* Out, unsigned& Sum)
{
  bool Hex = true;
  Sum = 0;
  std::size_t I = 0;
#ifdef TOVAMAR_SSE2
  __m128i Sums = _mm_setzero_si128();
  for (; I + 16 <= Count; I += 16) {
    const char* At = Text + 2 * I;
    __m128i First, Second;
    if (!HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(At)), First) ||
        !HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(At + 16)), Second)) {
      for (std::size_t J = 0; J < 16; ++J)
        Sum += Out[I + J] = DecodeHexPair(At + 2 * J);
      Hex = Hex && AllHexDigits(At, 16);
      continue;
    }
    const __m128i Bytes = _mm_packus_epi16(JoinNibbles(First), JoinNibbles(Second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), Bytes);
    Sums = _mm_add_epi64(Sums, _mm_sad_epu8(Bytes, _mm_setzero_si128()));
  }
  Sum += static_cast<unsigned>(_mm_cvtsi128_si32(Sums)) +
         static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
#endif
  const std::size_t Tail = I;
  for (; I < Count; ++I)
    Sum += Out[I] = DecodeHexPair(Text + 2 * I);
  return Hex && AllHexDigits(Text + 2 * Tail, Count - Tail);
}

namespace {

#ifdef TOVAMAR_SSE2

// The sum of the 64-bit halves of SAD sums.
unsigned TotalOf(__m128i Sums)
{
  return static_cast<unsigned>(_mm_cvtsi128_si32(Sums)) +
         static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
}

// Sixteen characters into eight bytes at Out, their sum added to Sums
// without the first Skip bytes (counted before); Valid is cleared in the
// lanes of characters that are no hex digits.
void DecodeEight(const char* Text, std::uint8_t* Out, unsigned Skip, __m128i& Sums, __m128i& Valid)
{
  const __m128i Nibbles = HexNibbleValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Text)), Valid);
  __m128i Bytes = _mm_packus_epi16(JoinNibbles(Nibbles), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(Out), Bytes);
  if (Skip != 0) {
    const __m128i Lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Bytes = _mm_andnot_si128(_mm_cmplt_epi8(Lane, _mm_set1_epi8(static_cast<char>(Skip))), Bytes);
  }
  Sums = _mm_add_epi64(Sums, _mm_sad_epu8(Bytes, _mm_setzero_si128()));
}

#endif

}  // namespace

bool DecodeHexRun(const char* Text, std::size_t Count, std::uint8_t* Out, unsigned& Sum)
{
#ifdef TOVAMAR_SSE2
  // Thirty-two characters a step, then sixteen, and for a short rest the
  // sixteen that end the text, its bytes counted before left out of the
  // sum. The digits are checked once, at the end: a record is hex digits.
  if (Count >= 8) {
    __m128i Valid = _mm_set1_epi8(-1);
    __m128i Sums = _mm_setzero_si128();
    std::size_t I = 0;
    for (; I + 16 <= Count; I += 16) {
      const char* At = Text + 2 * I;
      const __m128i First = HexNibbleValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(At)), Valid);
      const __m128i Second = HexNibbleValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(At + 16)), Valid);
      const __m128i Bytes = _mm_packus_epi16(JoinNibbles(First), JoinNibbles(Second));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), Bytes);
      Sums = _mm_add_epi64(Sums, _mm_sad_epu8(Bytes, _mm_setzero_si128()));
    }
    if (I + 8 <= Count) {
      DecodeEight(Text + 2 * I, Out + I, 0, Sums, Valid);
      I += 8;
    }
    if (I < Count)
      DecodeEight(Text + 2 * (Count - 8), Out + Count - 8, static_cast<unsigned>(8 - (Count - I)), Sums, Valid);
    Sum = TotalOf(Sums);
    return _mm_movemask_epi8(Valid) == 0xFFFF;
  }
#endif
  Sum = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const char* Pair = Text + 2 * I;
    if (!HexDigitFlags[static_cast<unsigned char>(Pair[0])] || !HexDigitFlags[static_cast<unsigned char>(Pair[1])])
      return false;
    Sum += Out[I] = DecodeHexPair(Pair);
  }
  return true;
}

bool SumHexPairs(const char* Text, std::size_t Count, unsigned& Sum)
{
  Sum = 0;
  std::size_t I = 0;
#ifdef TOVAMAR_SSE2
  // Sixteen characters a step, and for a short rest the sixteen characters
  // that end the text, counting only those not counted yet. A pair's byte is
  // 16 times its first nibble plus its second, so the sum is 15 times the
  // first nibbles' sum plus all nibbles' sum.
  const std::size_t Chars = 2 * Count;
  if (Chars >= 16) {
    const __m128i FirstOfPair = _mm_set1_epi16(0x00FF);
    __m128i Valid = _mm_set1_epi8(-1);
    __m128i AllSums = _mm_setzero_si128();
    __m128i FirstSums = _mm_setzero_si128();
    const auto Add = [&](__m128i Nibbles) {
      AllSums = _mm_add_epi64(AllSums, _mm_sad_epu8(Nibbles, _mm_setzero_si128()));
      FirstSums = _mm_add_epi64(FirstSums, _mm_sad_epu8(_mm_and_si128(Nibbles, FirstOfPair), _mm_setzero_si128()));
    };
    std::size_t At = 0;
    for (; At + 16 <= Chars; At += 16)
      Add(HexNibbleValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + At)), Valid));
    if (At < Chars) {
      const __m128i Nibbles =
          HexNibbleValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Chars - 16)), Valid);
      // The lanes below 16 - (Chars - At) were counted by the step before.
      const __m128i Lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m128i Counted = _mm_set1_epi8(static_cast<char>(16 - (Chars - At)));
      Add(_mm_andnot_si128(_mm_cmplt_epi8(Lane, Counted), Nibbles));
    }
    if (_mm_movemask_epi8(Valid) != 0xFFFF)
      return false;
    const auto Total = [](__m128i Sums) {
      return static_cast<unsigned>(_mm_cvtsi128_si32(Sums)) +
             static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
    };
    Sum = 15 * Total(FirstSums) + Total(AllSums);
    return true;
  }
#endif
  for (; I < Count; ++I) {
    const char* Pair = Text + 2 * I;
    if (!HexDigitFlags[static_cast<unsigned char>(Pair[0])] || !HexDigitFlags[static_cast<unsigned char>(Pair[1])])
      return false;
    Sum += DecodeHexPair(Pair);
  }
  return true;
}

unsigned EncodeHexPairs(const std::uint8_t* Data, std::size_t Count, char* Out)
{
  unsigned Sum = 0;
  std::size_t I = 0;
#ifdef TOVAMAR_SSE2
  __m128i Sums = _mm_setzero_si128();
  for (; I + 16 <= Count; I += 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + I));
    Sums = _mm_add_epi64(Sums, _mm_sad_epu8(Bytes, _mm_setzero_si128()));
    const __m128i High = AsciiDigits(_mm_and_si128(_mm_srli_epi16(Bytes, 4), _mm_set1_epi8(0x0F)));
    const __m128i Low = AsciiDigits(_mm_and_si128(Bytes, _mm_set1_epi8(0x0F)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 2 * I), _mm_unpacklo_epi8(High, Low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 2 * I + 16), _mm_unpackhi_epi8(High, Low));
  }
  Sum += static_cast<unsigned>(_mm_cvtsi128_si32(Sums)) +
         static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
#endif
  for (; I < Count; ++I) {
    std::memcpy(Out + 2 * I, &HexPairWords[Data[I]], 2);
    Sum += Data[I];
  }
  return Sum;
}
