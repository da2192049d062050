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

// An Intel HEX line of Bytes data bytes: ":", count, address, type, the
// data, the checksum, CR LF.
constexpr std::size_t IntelLineChars(std::size_t Bytes)
{
  return 1 + 2 + 4 + 2 + 2 * Bytes + 2 + 2;
}

// What a writer's lines become: their text, at the end of an output buffer.
class TextLines {
public:
  explicit TextLines(OutputBuffer& Out) : Out(Out) {}
  // An S-record line of type Type.
  template <char Type>
  void Record(std::uint32_t Address, const std::uint8_t* Data, std::uint8_t Count);
  // An Intel HEX line of record type Type.
  void IntelRecord(std::uint8_t Type, std::uint16_t Address, const std::uint8_t* Data, std::size_t Bytes);

private:
  OutputBuffer& Out;
};

// What a writer's lines become when only their length is wanted: the
// characters TextLines would write for the same lines, counted.
struct CountedLines {
  std::size_t Chars = 0;
  template <char Type>
  void Record(std::uint32_t, const std::uint8_t*, std::uint8_t Count)
  {
    Chars += SRecordChars(Type, Count);
  }
  void IntelRecord(std::uint8_t, std::uint16_t, const std::uint8_t*, std::size_t Bytes)
  {
    Chars += IntelLineChars(Bytes);
  }
};

class BlockWriter {
public:
  enum class Kind : std::uint8_t { LinearSRecords, BankedSRecords, IntelHex };

  BlockWriter(Kind How, bool OnlyS2, std::uint32_t OutputOffset) : How(How), OnlyS2(OnlyS2), OutputOffset(OutputOffset)
  {
  }

  // -start: the file ends with a termination record that carries Address.
  void StartAt(std::uint32_t Address)
  {
    Start = true;
    StartAddress = Address;
  }

  // The most characters one block of up to 251 bytes takes: two S3 lines,
  // or two Intel HEX data records each after an extended address record.
  static constexpr std::size_t MaxBlockChars = MaxRecordChars;

  // The records of one block (or one cut of a block by -lp) at Address,
  // the image address after any move (-oo is added here), as lines of Out:
  // TextLines for the text, CountedLines for its length, which the same
  // choices give (and the same effect on what the writer keeps).
  template <class Lines>
  void Block(Lines& Out, std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes)
  {
    TypeKept<Lines> Kept{Out, Top};
    switch (How) {
    case Kind::BankedSRecords:
      DumpBankedSRec(Kept, Address, static_cast<std::uint8_t>(Bytes), Data);
      return;
    case Kind::LinearSRecords:
      DumpSRec(Kept, Address + OutputOffset, static_cast<std::uint8_t>(Bytes), Data, OnlyS2);
      return;
    case Kind::IntelHex:
      break;
    }
    // A block that crosses a 64 KiB boundary is cut there, both pieces written.
    const std::uint32_t Moved = Address + OutputOffset;
    const std::size_t FirstBytes = BytesBeforeBoundary(Moved, Bytes);
    IntelHexRecords(Out, Moved, Data, FirstBytes);
    if (FirstBytes < Bytes)
      IntelHexRecords(Out, Moved + static_cast<std::uint32_t>(FirstBytes), Data + FirstBytes, Bytes - FirstBytes);
  }

  // The highest S-record type this writer wrote ('1' when it wrote none
  // above S1, or none at all): what the terminator of -start depends on.
  char TopType() const { return Top; }

  // The end of the file, whose data records' highest type is FileTop: the
  // S-record terminator (no line break after it; with -start S9 when every
  // record is S1 and the address fits 16 bits, S8 when none is S3 and it
  // fits 24, else S7), or the Intel HEX end record (with -start after a
  // type 05 record of the address).
  void End(OutputBuffer& Out, char FileTop) const;
  std::size_t EndChars(char FileTop) const;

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
  // Lines handed on, the highest S-record type among them kept.
  template <class Lines>
  struct TypeKept {
    Lines& Out;
    char& Top;
    template <char Type>
    void Record(std::uint32_t Address, const std::uint8_t* Data, std::uint8_t Count)
    {
      if (Type > Top)
        Top = Type;
      Out.template Record<Type>(Address, Data, Count);
    }
  };

  // The terminator's type for a file whose highest data record is FileTop.
  char TerminatorType(char FileTop) const;

  // The bytes of a block before the 64 KiB boundary it crosses, or all of them.
  static std::size_t BytesBeforeBoundary(std::uint32_t Address, std::size_t Bytes)
  {
    constexpr std::uint64_t SegmentBytes = 0x10000;  // what one extended linear address covers
    const std::uint64_t ToBoundary = SegmentBytes - (Address & (SegmentBytes - 1));
    return ToBoundary < Bytes ? static_cast<std::size_t>(ToBoundary) : Bytes;
  }

  // A data record, after the extended address record its upper bits need.
  template <class Lines>
  void IntelHexRecords(Lines& Out, std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes)
  {
    const auto Upper = static_cast<std::uint16_t>(Address >> 16);
    if (NeedsUpper(Upper)) {
      const std::uint8_t High[2] = {static_cast<std::uint8_t>(Upper >> 8), static_cast<std::uint8_t>(Upper)};
      Out.IntelRecord(0x04, 0, High, 2);
    }
    Out.IntelRecord(0x00, static_cast<std::uint16_t>(Address), Data, Bytes);
  }

  bool NeedsUpper(std::uint16_t Upper);

  Kind How;
  bool OnlyS2;
  std::uint32_t OutputOffset;
  bool Start = false;
  std::uint32_t StartAddress = 0;
  char Top = '1';
  bool Any = false;
  std::uint16_t First = 0;
  std::uint16_t Latest = 0;
  std::size_t Lead = 0;
};
