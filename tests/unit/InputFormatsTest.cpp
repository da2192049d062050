// The readers of ELF executables and Intel HEX files: the segments an ELF
// file's program headers give (every class and byte order, each fault the
// reader refuses), and what an Intel HEX token decodes to, its -strict
// verdict, and where the bases put its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Errors.h"
#include "codec/ElfFile.h"
#include "codec/IntelHex.h"
#include "platform/InputText.h"

namespace {

// One program header and the file bytes it points at.
struct TestSegment {
  std::uint32_t Type;
  std::uint64_t Physical;
  std::uint64_t Virtual;
  std::string Data;
  // Kept apart from Data.size() so that a test can make a segment larger in memory than in the
  // file, or smaller, which is a fault.
  std::uint64_t MemoryBytes;
};

TestSegment Load(std::uint64_t Address, std::string Data)
{
  // Has to be read before Data is moved from: the braces below are evaluated in order, and the
  // string would already be emptied when its size was asked for.
  const std::uint64_t Size = Data.size();
  // Type 1 is a loadable segment. Both addresses are the same, so tests that need them to differ
  // change one afterwards.
  return TestSegment{1, Address, Address, std::move(Data), Size};
}

// An ELF file of a file header, the program headers and the segments' bytes.
class ElfWriter {
public:
  ElfWriter(bool Wide, bool Big) : Wide(Wide), Big(Big) {}

  std::string Write(const std::vector<TestSegment>& Segments) const
  {
    // 64 and 52 are the sizes of the file header in the 64-bit and 32-bit classes, 56 and 32 those
    // of one program header.
    const std::size_t HeaderBytes = Wide ? 64 : 52;
    const std::size_t EntryBytes = Wide ? 56 : 32;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // escape. The class, the byte order, the version and nine zeros complete the 16 bytes of
    // identification.
    std::string File = std::string("\x7F"
                                   "ELF",
                                   4) +
                       char(Wide ? 2 : 1) + char(Big ? 2 : 1) + '\x01' + std::string(9, '\0');
    Put(File, 2, 2);
    Put(File, 0x53, 2);
    Put(File, 1, 4);
    Put(File, 0, Wide ? 8 : 4);            // e_entry
    Put(File, HeaderBytes, Wide ? 8 : 4);  // e_phoff
    Put(File, 0, Wide ? 8 : 4);            // e_shoff
    Put(File, 0, 4);                       // e_flags
    Put(File, HeaderBytes, 2);             // e_ehsize
    Put(File, EntryBytes, 2);              // e_phentsize
    Put(File, Segments.size(), 2);         // e_phnum
    // Three fields of two bytes written as one, which works in both byte orders because they are
    // all 0.
    Put(File, 0, 6);                       // e_shentsize, e_shnum, e_shstrndx
    // Segment data starts right behind the header table: for one segment in the 32-bit class at 52
    // + 32 = 84.
    std::uint64_t Offset = HeaderBytes + EntryBytes * Segments.size();
    for (const TestSegment& S : Segments) {
      Put(File, S.Type, 4);
      // The flags are the second field in the 64-bit class but the second last in the 32-bit one,
      // so they are written in one of two places.
      if (Wide)
        Put(File, 5, 4);
      Put(File, Offset, Wide ? 8 : 4);
      Put(File, S.Virtual, Wide ? 8 : 4);
      Put(File, S.Physical, Wide ? 8 : 4);
      Put(File, S.Data.size(), Wide ? 8 : 4);
      Put(File, S.MemoryBytes, Wide ? 8 : 4);
      if (!Wide)
        Put(File, 5, 4);
      Put(File, 1, Wide ? 8 : 4);
      Offset += S.Data.size();
    }
    // The data has to follow in the order of the headers, since Offset was added up in that order.
    for (const TestSegment& S : Segments)
      File += S.Data;
    return File;
  }

  void Put(std::string& File, std::uint64_t Value, unsigned Size) const
  {
    // Puts out one byte per turn, the highest first when Big: $1234 in two bytes gives $12 $34,
    // otherwise $34 $12.
    for (unsigned I = 0; I < Size; ++I)
      File += static_cast<char>(Value >> (8 * (Big ? Size - 1 - I : I)));
  }

private:
  bool Wide;
  bool Big;
};

// The segments come back as offsets into the file, so a test finds their bytes with File.substr.
unsigned Read(const std::string& File, std::vector<ElfSegment>& Segments, std::string& Reason)
{
  const TextSource Text(File);
  return ReadElfSegments(Text, Segments, Reason);
}

TEST(ElfFile, ReadsTheLoadableSegmentsOfEveryClassAndByteOrder)
{
  for (bool Wide : {false, true})
    for (bool Big : {false, true}) {
      const ElfWriter Writer(Wide, Big);
      // A RAM segment without file bytes and a note are passed over.
      TestSegment Ram = Load(0x3000, "");
      // Memory without file bytes, as for variables: there is nothing to load from the file.
      Ram.MemoryBytes = 0x100;
      TestSegment Note = Load(0, "note");
      Note.Type = 4;
      const std::string File = Writer.Write({Load(0xFE8000, "abc"), Ram, Note, Load(0xC000, "de")});
      std::vector<ElfSegment> Segments;
      std::string Reason;
      ASSERT_EQ(Read(File, Segments, Reason), ErrNone) << Wide << Big << Reason;
      ASSERT_EQ(Segments.size(), 2u);
      EXPECT_EQ(Segments[0].Index, 0u);
      EXPECT_EQ(Segments[0].Address, 0xFE8000u);
      EXPECT_EQ(Segments[0].Bytes, 3u);
      EXPECT_EQ(File.substr(Segments[0].Offset, 3), "abc");
      // Index is the place in the header table, not in the result: the two headers passed over
      // still count.
      EXPECT_EQ(Segments[1].Index, 3u);
      EXPECT_EQ(Segments[1].Address, 0xC000u);
      EXPECT_EQ(File.substr(Segments[1].Offset, 2), "de");
    }
}

TEST(ElfFile, VirtualAddressesOnlyWhenEveryPhysicalOneIsZero)
{
  const ElfWriter Writer(false, false);
  TestSegment First = Load(0, "a");
  First.Virtual = 0x8000;
  TestSegment Second = Load(0, "b");
  Second.Virtual = 0x9000;
  std::vector<ElfSegment> Segments;
  std::string Reason;
  // Both physical addresses are 0, so the virtual ones are taken.
  ASSERT_EQ(Read(Writer.Write({First, Second}), Segments, Reason), ErrNone);
  EXPECT_EQ(Segments[0].Address, 0x8000u);
  EXPECT_EQ(Segments[1].Address, 0x9000u);
  // One physical address not 0, even of a segment without file bytes: all physical.
  TestSegment Ram = Load(0x2000, "");
  Ram.MemoryBytes = 16;
  // Segments still holds the result of the first call, so finding 0 here also shows that the
  // reader starts the list afresh.
  ASSERT_EQ(Read(Writer.Write({Ram, First, Second}), Segments, Reason), ErrNone);
  EXPECT_EQ(Segments[0].Address, 0u);
  EXPECT_EQ(Segments[1].Address, 0u);
}

TEST(ElfFile, RefusesEachFaultWithItsReason)
{
  const ElfWriter Writer(false, false);
  const std::string Good = Writer.Write({Load(0x1000, "abcd")});
  // Overwrites bytes in place, so the length of 88 and all other offsets stay as they are. The
  // number of bytes comes from the string, which is why a zero byte is passed as std::string(1,
  // '\0'): a plain literal would be empty and change nothing.
  const auto Changed = [&](std::size_t At, std::string Bytes) {
    std::string File = Good;
    File.replace(At, Bytes.size(), Bytes);
    return File;
  };
  TestSegment Over = Load(0x1000, "ab");
  Over.MemoryBytes = 1;
  struct FaultCase {
    std::string File;
    unsigned Code;
    const char* Reason;
  };
  // The offsets are those of the 32-bit class: 4 is the class, 5 the byte order, 42 e_phentsize,
  // 44 e_phnum, and 52 + 4 the file offset in the first program header. Setting that to $55 is the
  // closest miss: 85 + 4 = 89, one more than the 88 bytes of the file. Nine headers of 32 bytes
  // give the 288 in the message about the table.
  const FaultCase Cases[] = {
      {Good.substr(0, 12), ErrBadElf, "the identification of 16 bytes does not fit the file of 12 bytes"},
      {Good.substr(0, 40), ErrBadElf, "the file header of 52 bytes does not fit the file of 40 bytes"},
      {Changed(4, "\x03"), ErrBadElf, "unknown class $3"},
      {Changed(5, std::string(1, '\0')), ErrBadElf, "unknown byte order $0"},
      {Changed(44, "\xFF\xFF"), ErrBadElf, "e_phnum is $FFFF"},
      {Changed(42, "\x1F"), ErrBadElf, "program headers of 31 bytes (e_phentsize) are smaller than the 32"},
      {Changed(44, "\x09"), ErrBadElf, "the program-header table of 288 bytes at $34 does not fit the file"},
      {Changed(52 + 4, "\xFF\xFF"), ErrBadElf, "segment 0: its 4 bytes at file offset $FFFF lie outside the file"},
      {Changed(52 + 4, "\x55"), ErrBadElf, "segment 0: its 4 bytes at file offset $55 lie outside the file of 88"},
      {Writer.Write({Over}), ErrBadElf, "segment 0: p_filesz $2 is greater than p_memsz $1"},
      {Writer.Write({Load(0xFFFFFFFE, "abc")}), ErrBadElf, "segment 0: its bytes from $FFFFFFFE run past $FFFFFFFF"},
      {ElfWriter(true, true).Write({Load(0x100000000, "a")}), ErrBadElf, "run past $FFFFFFFF"},
  };
  for (const FaultCase& Case : Cases) {
    std::vector<ElfSegment> Segments;
    std::string Reason;
    EXPECT_EQ(Read(Case.File, Segments, Reason), Case.Code) << Case.Reason;
    // Looks for a part of the reason, so the rows can leave out its beginning or end.
    EXPECT_NE(Reason.find(Case.Reason), std::string::npos) << Reason;
  }
  // Bytes that end exactly at $FFFFFFFF, and no header at all, are no fault.
  std::vector<ElfSegment> Segments;
  std::string Reason;
  // Three bytes from $FFFFFFFD end on the last address, while the faulty row above starts one
  // higher.
  EXPECT_EQ(Read(Writer.Write({Load(0xFFFFFFFD, "abc")}), Segments, Reason), ErrNone);
  EXPECT_EQ(Read(Writer.Write({}), Segments, Reason), ErrNone);
  EXPECT_TRUE(Segments.empty());
}

TEST(IntelHex, ReadsARecordByItsCount)
{
  struct ReadCase {
    const char* Token;
    unsigned Code;
    // A token that is no record is not an error: it gives ErrNone with this false.
    bool IsRecord;
    std::uint8_t Type;
    std::uint16_t Offset;
    std::string Data;
    WholeCheck Checked;
  };
  // In the first row 02 is the count, 10F0 the offset, 00 the type and 86 the checksum: the bytes
  // before it add up to $27A, and $7A + $86 = $100. A wrong checksum is only noted in Checked and
  // the record is still decoded.
  const ReadCase Cases[] = {
      {":0210F000ABCD86", ErrNone, true, 0, 0x10F0, "\xAB\xCD", WholeCheck::Good},
      {":0210F000ABCD00", ErrNone, true, 0, 0x10F0, "\xAB\xCD", WholeCheck::BadChecksum},
      {":0210f000abcd86", ErrNone, true, 0, 0x10F0, "\xAB\xCD", WholeCheck::Good},
      // Longer than LL asks, or without the checksum: decoded pair by pair.
      {":0210F000ABCD86EE", ErrNone, true, 0, 0x10F0, "\xAB\xCD", WholeCheck::NotChecked},
      {":0210F000ABCD", ErrNone, true, 0, 0x10F0, "\xAB\xCD", WholeCheck::NotChecked},
      {":0210F000AB", ErrShortRecord, true, 0, 0x10F0, "", WholeCheck::NotChecked},
      {":021000", ErrShortRecord, true, 0, 0, "", WholeCheck::NotChecked},
      {":020000041234B4", ErrNone, true, 4, 0, "\x12\x34", WholeCheck::Good},
      {":0200000212", ErrShortRecord, true, 2, 0, "", WholeCheck::NotChecked},
      // Types without data are not held to their count.
      {":04000005", ErrNone, true, 5, 0, "", WholeCheck::NotChecked},
      {":00000001FF", ErrNone, true, 1, 0, "", WholeCheck::NotChecked},
      {":G0", ErrNone, false, 0, 0, "", WholeCheck::NotChecked},
      {"S1030000FC", ErrNone, false, 0, 0, "", WholeCheck::NotChecked},
  };
  for (const ReadCase& Case : Cases) {
    // A fresh record per token, so that nothing left from the token before can pass for a result.
    HexRecord Record{};
    EXPECT_EQ(ReadHexRecord(Case.Token, Record), Case.Code) << Case.Token;
    EXPECT_EQ(Record.IsRecord, Case.IsRecord) << Case.Token;
    // After a refusal or for a token that is no record, the other fields are not compared.
    if (Case.Code != ErrNone || !Case.IsRecord)
      continue;
    EXPECT_EQ(Record.Type, Case.Type) << Case.Token;
    EXPECT_EQ(Record.Offset, Case.Offset) << Case.Token;
    // An empty Data means no comparison: the token of type 05 has a count of 4 with no data behind
    // it.
    if (!Case.Data.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(Record.Data), Record.Count), Case.Data) << Case.Token;
    }
    EXPECT_EQ(Record.Checked, Case.Checked) << Case.Token;
  }
}

TEST(IntelHex, TheStrictTest)
{
  struct StrictCase {
    const char* Token;
    unsigned Code;
  };
  // Form is judged apart from the checksum: the rows with type 06, 04 of one byte, 02 of three
  // bytes and 01 with data all carry a right checksum and are still malformed. With LL raised to
  // 3, the final 86 counts as data and no checksum is left.
  const StrictCase Cases[] = {
      {":0210F000ABCD86", ErrNone},
      {":0210F000ABCD00", ErrChecksum},
      {":00000001FF", ErrNone},
      {":0400000500001000E7", ErrNone},
      {":0400000300001000E9", ErrNone},
      {":020000041234B4", ErrNone},
      {":0210F000ABCD8", ErrMalformedRecord},     // odd digits
      {":0310F000ABCD86", ErrMalformedRecord},    // LL above the data
      {":0210F000ABCDXX", ErrMalformedRecord},    // no hex
      {":00000006FA", ErrMalformedRecord},        // unknown type
      {":0100000412E9", ErrMalformedRecord},      // 04 of one byte
      {":03000002123400B5", ErrMalformedRecord},  // 02 of three bytes
      {":0100000100FE", ErrMalformedRecord},      // 01 with data
      {"0210F000ABCD76", ErrMalformedRecord},     // no colon
      {":00000001", ErrMalformedRecord},          // no checksum
  };
  for (const StrictCase& Case : Cases)
    EXPECT_EQ(CheckStrictHexRecord(Case.Token), Case.Code) << Case.Token;
}

TEST(IntelHex, TheBasesPlaceTheBytes)
{
  HexRecord Record{};
  // Four bytes from offset $FFFE, so two fit below the 64 KiB limit and two go past it. This one
  // record is placed under each base.
  ASSERT_EQ(ReadHexRecord(":04FFFE000102030400", Record), ErrNone);
  struct BaseCase {
    const char* Base;  // the record that sets it, or "" for none
    std::vector<HexSpan> Spans;
  };
  // A 04 value is the upper half of the address, so 0001 gives $10000 and the bytes run on to
  // $20001. An 02 value is multiplied by 16, so 1000 gives $10000 as well, but the offset wraps at
  // 64 KiB and the last two bytes return to $10000.
  const BaseCase Cases[] = {
      {"", {{0xFFFE, 0, 4}}},                                   // 0: the 04 rule, no wrap
      {":020000040001F9", {{0x1FFFE, 0, 4}}},                   // 04: runs on past $1FFFF
      {":020000021000EC", {{0x1FFFE, 0, 2}, {0x10000, 2, 2}}},  // 02: wraps to the base
      {":020000020000FC", {{0xFFFE, 0, 2}, {0x0000, 2, 2}}},    // 02 of 0 wraps too
  };
  for (const BaseCase& Case : Cases) {
    // A new base per case, so the first row sees the state before any 02 or 04 record.
    HexBase Base;
    if (*Case.Base != '\0') {
      HexRecord Setter{};
      ASSERT_EQ(ReadHexRecord(Case.Base, Setter), ErrNone);
      ASSERT_TRUE(Base.Take(Setter)) << Case.Base;
    }
    // Two spans are enough: a record holds at most 255 bytes and can wrap only once.
    HexSpan Spans[2];
    const unsigned Count = HexSpansOf(Base, Record, Spans);
    // Has to stop the test on a difference, because the loop below indexes both lists by Count.
    ASSERT_EQ(Count, Case.Spans.size()) << Case.Base;
    for (unsigned I = 0; I < Count; ++I) {
      EXPECT_EQ(Spans[I].Address, Case.Spans[I].Address) << Case.Base;
      // From is the position of the span's first byte in the record's data: after a wrap the
      // second span starts at 2.
      EXPECT_EQ(Spans[I].From, Case.Spans[I].From) << Case.Base;
      EXPECT_EQ(Spans[I].Bytes, Case.Spans[I].Bytes) << Case.Base;
    }
  }
  // Records of one byte do not set a base; data records never do.
  HexBase Base;
  HexRecord Short{};
  ASSERT_EQ(ReadHexRecord(":0100000401FA", Short), ErrNone);
  // ReadHexRecord accepts an 04 record with one byte, so it is Take that has to turn it down.
  EXPECT_FALSE(Base.Take(Short));
  EXPECT_FALSE(Base.Take(Record));
}

}  // namespace
