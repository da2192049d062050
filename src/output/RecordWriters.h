// One writer per output format: how the blocks of an image become the lines
// of the file. A writer is chosen once from the emission rules; the block
// loop, the threaded parts, the -lp cut and the terminator all go through
// it. S-records (linear: S1, S2, S3 by address; banked: S2 of page and
// window address) and Intel HEX with extended linear addresses (type 04),
// data records (type 00) and the end record (type 01). A binary output
// writes the image's bytes themselves and has no records (ImageEmission).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Utils.h"
#include "output/OutputFormat.h"

class OutputBuffer;

// The Intel HEX end record, with its line break (every line has one).
inline constexpr char IntelHexEnd[] = ":00000001FF\r\n";

class BlockWriter {
public:
  enum class Kind : std::uint8_t { LinearSRecords, BankedSRecords, IntelHex };

  BlockWriter(Kind How, bool OnlyS2, std::uint32_t OutputOffset) : How(How), OnlyS2(OnlyS2), OutputOffset(OutputOffset)
  {
  }

  // The most characters one block of up to 251 bytes takes: two S3 lines,
  // or two Intel HEX data records each after an extended address record.
  static constexpr std::size_t MaxBlockChars = MaxRecordChars;

  // The records of one block (or one cut of a block by -lp) at
  // Address, the image address after any move (-oo is added here).
  void Block(OutputBuffer& Out, std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes);

  // How many characters Block writes for the same block, with the same
  // effect on what the writer keeps: so that the text's length is known
  // before it is written.
  std::size_t Chars(std::uint32_t Address, std::size_t Bytes);

  // The end of the file: the S-record terminator (no line break after it)
  // or the Intel HEX end record.
  void End(OutputBuffer& Out) const;
  std::size_t EndChars() const;

  // Carries on after a part whose latest Intel HEX data record had the
  // upper bits Upper, as one writer of the whole text would.
  void Continue(std::uint16_t Upper)
  {
    Any = true;
    Latest = Upper;
  }

  // Intel HEX: the upper 16 bits of the addresses of the first and the
  // latest data record written, and the characters of the extended
  // address record that a part written on its own begins with. A part
  // that follows one whose latest record had the same upper bits drops
  // those characters, so that the text is the same as one writer's.
  bool Wrote() const { return Any; }
  std::uint16_t FirstUpper() const { return First; }
  std::uint16_t LatestUpper() const { return Latest; }
  std::size_t LeadChars() const { return Lead; }

private:
  bool NeedsUpper(std::uint16_t Upper);
  char* IntelHexRecord(char* Out, std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes);

  Kind How;
  bool OnlyS2;
  std::uint32_t OutputOffset;
  bool Any = false;
  std::uint16_t First = 0;
  std::uint16_t Latest = 0;
  std::size_t Lead = 0;
};
