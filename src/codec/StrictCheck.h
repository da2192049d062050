// The -strict test of one input token, made before any reader sees it, and
// the tests of a whole file once it has loaded.
#pragma once

#include <cstddef>
#include <string_view>

// The longest token a well-formed record can be: "S", the type and 256
// byte pairs (the count, and the 255 bytes it counts at the most).
inline constexpr std::size_t MaxStrictRecordChars = 2 + 2 * 256;

// 0 for a well-formed record with a right checksum. ErrMalformedRecord unless
// the token is "S", a type digit 0-3 or 5-9, then a non-zero, even number of
// hex digits whose count byte equals the number of bytes after it and is at
// least the address size + 1; then ErrChecksum unless the bytes from the
// count to the checksum add up to $FF modulo 256.
[[nodiscard]] unsigned CheckStrictRecord(std::string_view Token);

// What a strict load has seen so far, for the tests at the end of the file.
class StrictFileState {
public:
  // A token that passed CheckStrictRecord.
  void Saw(std::string_view Token)
  {
    const char Type = Token[1];
    SawData = SawData || Type == '1' || Type == '2' || Type == '3';
    LastEnds = Type == '7' || Type == '8' || Type == '9';
  }
  // An Intel HEX record of type Type that passed CheckStrictHexRecord.
  void SawHex(unsigned Type)
  {
    SawData = SawData || Type == 0x00;
    LastEnds = Type == 0x01;
  }
  // The state after this part of a file and then Later, a part that held
  // at least one token.
  void Follow(const StrictFileState& Later)
  {
    SawData = SawData || Later.SawData;
    LastEnds = Later.LastEnds;
  }
  // At the end of the file: ErrNoDataRecords without a data record, then
  // ErrNoTermination when the last record is not a termination record (S7,
  // S8, S9; an Intel HEX file's 01); else 0.
  [[nodiscard]] unsigned Finish() const;

private:
  bool SawData = false;
  bool LastEnds = false;
};
