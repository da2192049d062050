/*
 * Checks how S-records are read, translated to linear addresses and written, from single hex pairs
 * up to whole tokens. Tables of written-out answers cover the readers, the page map and the
 * writers; the bulk hex coders and the quick strict check are held against a slower rule over
 * random text. Tests of banked addresses take their pages from Run, which SettingsTest renews for
 * each test, so a test changes Run before it reads a token. The random tests have fixed seeds, so
 * a failure comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Errors.h"
#include "TestSupport.h"
#include "Utils.h"
#include "codec/FastHex.h"
#include "codec/StrictCheck.h"

namespace {

TEST(GetHexByte, DecodesPairsAndMovesTheCursorByTwo)
{
  // The pairs with G pin what a character that is no hex digit gives. G counts as 16, one more
  // than F: "0G" is 0 * 16 + 16 = $10, and "G0" is 16 * 16 = $100, of which the byte keeps $00.
  const std::pair<const char*, std::uint8_t> Cases[] = {
      {"00", 0x00}, {"09", 0x09}, {"AB", 0xAB}, {"FF", 0xFF}, {"ab", 0xAB}, {"ff", 0xFF}, {"aB", 0xAB},
      {"Ab", 0xAB}, {"1a", 0x1A}, {"fa", 0xFA}, {"G0", 0x00}, {"0G", 0x10}, {"9F", 0x9F},
  };
  for (const auto& [Text, Byte] : Cases) {
    // The two extra characters give the cursor something to stand on, and would change the byte if
    // more than one pair were read.
    std::string Token = std::string(Text) + "ZZ";
    const char* Cursor = Token.c_str();
    // No case expects $5A, so a byte left unwritten fails the comparison.
    std::uint8_t Value = 0x5A;
    GetHexByte(&Value, &Cursor);
    EXPECT_EQ(Value, Byte) << Text;
    EXPECT_EQ(Cursor, Token.c_str() + 2) << Text;
  }
}

// One token and what a reader must make of it. When Result is an error the fields after it are not
// compared, and LoadAddr and Data count only for RecTypeData.
struct ReaderCase {
  const char* Token;
  unsigned Result;
  std::uint8_t RecType;
  std::uint32_t LoadAddr;
  std::vector<std::uint8_t> Data;
};

// Runs a reader over a record primed with marker values and checks what it
// wrote and what it left alone.
template <class Reader>
void CheckReader(Reader&& Read, const ReaderCase& Case)
{
  SRecDataRec Rec;
  // Filling with $A5 makes untouched fields recognisable afterwards: NumBytes reads as $A5 and
  // LoadAddr as $A5A5A5A5.
  std::memset(&Rec, 0xA5, sizeof Rec);
  EXPECT_EQ(Read(Rec, Case.Token), Case.Result) << Case.Token;
  // After a refusal only the code is checked. The tests promise nothing here about what the record
  // then holds.
  if (Case.Result != ErrNone)
    return;
  EXPECT_EQ(Rec.RecType, Case.RecType) << Case.Token;
  if (Case.RecType == RecTypeData) {
    EXPECT_EQ(Rec.LoadAddr, Case.LoadAddr) << Case.Token;
    // ASSERT, because the next line builds a vector from NumBytes. It leaves CheckReader only, so
    // the caller's loop goes on with the next case.
    ASSERT_EQ(Rec.NumBytes, Case.Data.size()) << Case.Token;
    EXPECT_EQ(std::vector<std::uint8_t>(Rec.Data, Rec.Data + Rec.NumBytes), Case.Data) << Case.Token;
    // At 255 bytes, as in the Long255 case, the place after the data is not looked at.
    if (Rec.NumBytes < 255) {
      EXPECT_EQ(Rec.Data[Rec.NumBytes], 0xA5) << "bytes beyond NumBytes keep their contents: " << Case.Token;
    }
  } else {
    // For a header, an end record or a skipped token the reader must set RecType and leave these
    // two fields alone.
    EXPECT_EQ(Rec.NumBytes, 0xA5) << Case.Token;
    EXPECT_EQ(Rec.LoadAddr, 0xA5A5A5A5u) << Case.Token;
  }
}

const std::vector<std::uint8_t> OneToEight = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(ConvertLinearSRec, DecodesRecordsAndSkipsTheRest)
{
  // A count of 02 is one less than an S1 record needs for its address and checksum. The data
  // length 2 - 3 wraps to 255 in a byte, so the token carries 255 pairs of EE.
  const std::string Long255 = "S1020000" + std::string(510, 'E') + "00";
  // The data length comes from the count: $0B - 3 = 8 for S1, $0C - 4 = 8 for S2, $0D - 5 = 8 for
  // S3. The checksum may be wrong, halved or absent, but a missing data byte is refused. S1021234
  // is short because its count wraps to 255 data bytes. Hex digits may be in lower case, while a
  // lower-case s makes the token one to skip.
  const ReaderCase Cases[] = {
      {"S10B123401020304050607088A", 0, RecTypeData, 0x1234, OneToEight},
      {"S10B123401020304050607080", 0, RecTypeData, 0x1234, OneToEight},   // checksum half missing
      {"S10B1234010203040506070800", 0, RecTypeData, 0x1234, OneToEight},  // wrong checksum
      {"S10B123401020304050607088AEXTRA", 0, RecTypeData, 0x1234, OneToEight},
      {"S20C01234001020304050607086B", 0, RecTypeData, 0x12340, OneToEight},
      {"S30D010203040102030405060708C4", 0, RecTypeData, 0x01020304, OneToEight},
      {"S1031234B6", 0, RecTypeData, 0x1234, {}},
      {"S2040012340", 0, RecTypeData, 0x1234, {}},
      {"S30500001234", 0, RecTypeData, 0x1234, {}},
      {"S107100401020304DA", 0, RecTypeData, 0x1004, {1, 2, 3, 4}},
      {"s107100401020304da", 0, RecTypeNone, 0, {}},
      {"S105100aabbcc", 0, RecTypeData, 0x100A, {0xAB, 0xBC}},
      {"S9030000FC", 0, RecTypeEnd, 0, {}},
      {"S804000000FB", 0, RecTypeEnd, 0, {}},
      {"S70500000000FA", 0, RecTypeEnd, 0, {}},
      {"S00600004844521B", 0, RecTypeHeader, 0, {}},
      {"S5030001FB", 0, RecTypeNone, 0, {}},
      {"S603000001FB", 0, RecTypeNone, 0, {}},
      {"S4", 0, RecTypeNone, 0, {}},
      {"S", 0, RecTypeNone, 0, {}},
      {"SX1234", 0, RecTypeNone, 0, {}},
      {":10010000214601360121470136007EFE09D2190140", 0, RecTypeNone, 0, {}},
      // Too short for what the count byte asks: refused, never read beyond.
      {"S1", ErrShortRecord, 0, 0, {}},
      {"S2F", ErrShortRecord, 0, 0, {}},
      {"S10B12340102030405060708", 0, RecTypeData, 0x1234, OneToEight},
      {"S10B123401020304050607", ErrShortRecord, 0, 0, {}},
      {"S1021234", ErrShortRecord, 0, 0, {}},
      {"S100", ErrShortRecord, 0, 0, {}},
      {"S2031234", ErrShortRecord, 0, 0, {}},
      {"S304", ErrShortRecord, 0, 0, {}},
      {Long255.c_str(), 0, RecTypeData, 0, std::vector<std::uint8_t>(255, 0xEE)},
  };
  for (const ReaderCase& Case : Cases)
    CheckReader(ConvertLinearSRec, Case);
}

class BankedReaderTest : public SettingsTest {};

// One token read under two page bases, with the linear address each must give.
struct TranslationCase {
  const char* Token;
  std::uint32_t Default;  // Run.NumBanks 8, Run.PPAGEBase 0; Refused when 23
  std::uint32_t Base38;   // Run.NumBanks 8, Run.PPAGEBase $38
};

// Marks a case that must be refused. The highest address in the table is $FFFFF, so it can't be
// taken for a result.
constexpr std::uint32_t Refused = 0xFFFFFFFFu;

// Completes a head of type, count and address with the data $11 $22 and a checksum of FF. The FF
// need not be right: S1054000 would want $87 and is still read.
std::string WithData(const std::string& Head)
{
  return Head + "1122FF";
}

TEST_F(BankedReaderTest, TranslatesWindowFixedPageAndPagedAddresses)
{
  // Each token carries two data bytes: S1 count 05, S2 count 06.
  const TranslationCase Cases[] = {
      {"S1050000", Refused, Refused},   {"S1053FFF", Refused, Refused},   {"S1054000", 0x18000, 0xF8000},
      {"S1057FFF", 0x1BFFF, 0xFBFFF},   {"S1058000", 0x0000, 0x0000},     {"S105BFFF", 0x3FFF, 0x3FFF},
      {"S105C000", 0x1C000, 0xFC000},   {"S105FFFE", 0x1FFFE, 0xFFFFE},   {"S206003FFF", Refused, Refused},
      {"S206004000", 0x18000, 0xF8000}, {"S206008000", 0x0000, 0x0000},   {"S20600C000", 0x1C000, 0xFC000},
      {"S206018000", 0x4000, Refused},  {"S20601BFFF", 0x7FFF, Refused},  {"S206017FFF", Refused, Refused},
      {"S20601C000", Refused, Refused}, {"S20607BFFF", 0x1FFFF, Refused}, {"S206088000", Refused, Refused},
      {"S206378000", Refused, Refused}, {"S206388000", Refused, 0xE0000}, {"S20638BFFF", Refused, 0xE3FFF},
      {"S2063E8000", Refused, 0xF8000}, {"S2063FBFFF", Refused, 0xFFFFF}, {"S206408000", Refused, Refused},
  };
  for (const TranslationCase& Case : Cases) {
    for (std::uint32_t Base : {0u, 0x38u}) {
      Run.PPAGEBase = Base;
      const std::uint32_t Want = Base == 0 ? Case.Default : Case.Base38;
      const std::string Token = WithData(Case.Token);
      SRecDataRec Rec{};
      unsigned Result = ReadBankedToken(Run, Rec, Token);
      if (Want == Refused) {
        EXPECT_EQ(Result, ErrBankAddress) << Token << " base " << Base;
        // Nothing of the record is compared after a refusal, so the loop goes to the next base.
        continue;
      }
      ASSERT_EQ(Result, ErrNone) << Token << " base " << Base;
      EXPECT_EQ(Rec.RecType, RecTypeData);
      EXPECT_EQ(Rec.LoadAddr, Want) << Token << " base " << Base;
      ASSERT_EQ(Rec.NumBytes, 2) << Token;
      EXPECT_EQ(Rec.Data[0], 0x11);
      EXPECT_EQ(Rec.Data[1], 0x22);
    }
  }
}

TEST_F(BankedReaderTest, RecordKindsLengthsAndS3)
{
  // S105C000 and S206078000 name the same byte, $1C000, once by the fixed window and once by page
  // 7. S3 is refused for its type before its length is looked at: a bare S3 gives ErrBankAddress
  // where a bare S1 gives ErrShortRecord.
  const ReaderCase Cases[] = {
      {"S105C000112207", 0, RecTypeData, 0x1C000, {0x11, 0x22}},
      {"S20607800011223F", 0, RecTypeData, 0x1C000, {0x11, 0x22}},
      {"S1053FFF112289", ErrBankAddress, 0, 0, {}},
      {"S10380007C", 0, RecTypeData, 0x0000, {}},
      {"S2040180007A", 0, RecTypeData, 0x4000, {}},
      {"S9030000FC", 0, RecTypeEnd, 0, {}},
      {"S00600004844521B", 0, RecTypeHeader, 0, {}},
      {"S5030001FB", 0, RecTypeNone, 0, {}},
      {"S30D010203040102030405060708C4", ErrBankAddress, 0, 0, {}},
      {"S3", ErrBankAddress, 0, 0, {}},
      {"S1", ErrShortRecord, 0, 0, {}},
      {"S105C00011", ErrShortRecord, 0, 0, {}},
      {"S1053FFF11", ErrShortRecord, 0, 0, {}},  // the length test comes before the address test
      {"S206408000", ErrShortRecord, 0, 0, {}},  // and before the page test
      {"S2030180", ErrShortRecord, 0, 0, {}},    // count 03 wraps to 255 data bytes
      {"S105c000aabb", 0, RecTypeData, 0x1C000, {0xAA, 0xBB}},
  };
  for (const ReaderCase& Case : Cases)
    CheckReader([this](SRecDataRec& Rec, std::string_view Token) { return ReadBankedToken(Run, Rec, Token); }, Case);
}

TEST_F(BankedReaderTest, PageNumbersWrapModulo2To32)
{
  // With one bank from 0 the last page is 0 + 1 - 1 = 0, and the one before it, for $4000, is -1.
  // In 32 bits -1 * $4000 is $FFFFC000, which the test expects instead of a refusal. $8000 and
  // $C000 both fall on page 0, and page 1 is outside the banks.
  Run.NumBanks = 1;
  Run.PPAGEBase = 0;
  SRecDataRec Rec{};
  ASSERT_EQ(ReadBankedToken(Run, Rec, "S1054000112289"), ErrNone);
  EXPECT_EQ(Rec.LoadAddr, 0xFFFFC000u);
  ASSERT_EQ(ReadBankedToken(Run, Rec, "S1058000112289"), ErrNone);
  EXPECT_EQ(Rec.LoadAddr, 0u);
  ASSERT_EQ(ReadBankedToken(Run, Rec, "S105C000112289"), ErrNone);
  EXPECT_EQ(Rec.LoadAddr, 0u);
  EXPECT_EQ(ReadBankedToken(Run, Rec, "S20601800011223F"), ErrBankAddress);
}

// A quarter's runs as text: "0000-13FF -, 1400-3FFF C" ("-" for refused).
std::string RunsText(const ProcessorPages& Pages, unsigned Quarter)
{
  // Set by QuarterRuns, which returns the first of Count runs in address order.
  std::size_t Count;
  const PageRun* Runs = Pages.QuarterRuns(Quarter, Count);
  std::string Text;
  char Run[40];
  for (std::size_t I = 0; I < Count; ++I) {
    // The string made by to_string lives until the end of this statement, so its c_str() still
    // holds while snprintf reads it. The separator goes before each run but the first.
    std::snprintf(Run, sizeof Run, "%s%04X-%04X %s", I ? ", " : "", unsigned{Runs[I].First}, unsigned{Runs[I].Last},
                  Runs[I].Placed ? std::to_string(Runs[I].Page).c_str() : "-");
    Text += Run;
  }
  return Text;
}

TEST(ProcessorPages, LaterRangesWinAndNeighboursOfOnePageJoin)
{
  // Windows in the order they are given, and the text RunsText must make of each quarter.
  struct PagesCase {
    std::vector<PageWindow> Windows;
    const char* Quarters[4];
  };
  // 8 pages from 0: $4000 on 6, $C000 on 7.
  const PagesCase Cases[] = {
      {{}, {"0000-3FFF -", "4000-7FFF 6", "8000-BFFF 0", "C000-FFFF 7"}},
      {{{0x1400, 0x3FFF, 12}}, {"0000-13FF -, 1400-3FFF 12", "4000-7FFF 6", "8000-BFFF 0", "C000-FFFF 7"}},
      {{{0x4000, 0x7FFF, 13}, {0x4000, 0x7FFF, 14}}, {"0000-3FFF -", "4000-7FFF 14", "8000-BFFF 0", "C000-FFFF 7"}},
      {{{0x4000, 0x7FFF, 14}, {0x4000, 0x5FFF, 13}},
       {"0000-3FFF -", "4000-5FFF 13, 6000-7FFF 14", "8000-BFFF 0", "C000-FFFF 7"}},
      {{{0x9000, 0x9FFF, 3}, {0x8000, 0x8FFF, 3}, {0xA000, 0xBFFF, 3}},
       {"0000-3FFF -", "4000-7FFF 6", "8000-BFFF 3", "C000-FFFF 7"}},
      {{{0x9000, 0x9FFF, 3}, {0x9800, 0x9800, 5}},
       {"0000-3FFF -", "4000-7FFF 6", "8000-8FFF 0, 9000-97FF 3, 9800-9800 5, 9801-9FFF 3, A000-BFFF 0",
        "C000-FFFF 7"}},
      {{{0xC000, 0xC000, 7}}, {"0000-3FFF -", "4000-7FFF 6", "8000-BFFF 0", "C000-FFFF 7"}},
  };
  // The order of the windows decides where they overlap: 14 over $4000-$7FFF and then 13 over
  // $4000-$5FFF leaves 14 only from $6000. The one-byte window at $9800 splits page 3 into two
  // runs, and the window at $C000 on page 7 vanishes because its neighbour is on page 7 already.
  for (const PagesCase& Case : Cases) {
    const ProcessorPages Pages(0, 8, Case.Windows);
    for (unsigned Quarter = 0; Quarter < Quarters; ++Quarter) {
      EXPECT_EQ(RunsText(Pages, Quarter), Case.Quarters[Quarter]) << Quarter;
      // Every address finds the run that holds it.
      for (std::uint32_t A = Quarter * QuarterBytes; A < (Quarter + 1) * QuarterBytes; A += 0x3FF) {
        // Steps of $3FF try 17 addresses in a quarter, from its first to the one $3FF0 further on.
        const PageRun& Run = Pages.RunOf(A);
        EXPECT_TRUE(Run.First <= A && A <= Run.Last) << std::hex << A;
      }
    }
  }
}

TEST_F(BankedReaderTest, S1RecordsAreCutWhereQuartersEnd)
{
  // What is expected of a record that may be split in two. LoadAddr and CutLoadAddr are compared
  // only for accepted records, RefusedPieces and Fault only for refused ones.
  struct CutCase {
    const char* Token;  // each with two data bytes $11 $22
    unsigned Result;
    std::uint32_t LoadAddr;
    // How many data bytes belong to the second piece; 0 means the record stays whole.
    std::uint8_t CutBytes;
    std::uint32_t CutLoadAddr;
    // In these cases 1 says that the first piece is refused and 2 that the second is.
    std::uint8_t RefusedPieces;
    BankFault Fault = BankFault::None;
  };
  // -b 4 C (pages $0C-$0F: $4000 on $0E, $C000 on $0F) with -win 1400 3FFF C and -win 8000 BFFF D.
  Run.NumBanks = 4;
  // For S1053FFF the first byte is at $3FFF on page $C: $C * $4000 + $3FFF = $33FFF. The second is
  // at $4000 on page $E, which is $38000, so one byte is cut off and gets an address of its own.
  Run.PPAGEBase = 0xC;
  Run.PageWindows = {{0x1400, 0x3FFF, 0xC}, {0x8000, 0xBFFF, 0xD}};
  const CutCase Cases[] = {
      {"S1053FFF", ErrNone, 0x33FFF, 1, 0x38000, 0},
      {"S1057FFF", ErrNone, 0x3BFFF, 1, 0x34000, 0},
      {"S105BFFF", ErrNone, 0x37FFF, 1, 0x3C000, 0},
      {"S105FFFF", ErrBankAddress, 0x3FFFF, 1, 0, 2, BankFault::PastTop},    // its byte past $FFFF is on no page
      {"S20600FFFF", ErrBankAddress, 0x3FFFF, 1, 0, 2, BankFault::PastTop},  // and so for S2 of page $00
      {"S1053FFE", ErrNone, 0x33FFE, 0, 0, 0},                               // ends at $3FFF: whole
      {"S20600BFFF", ErrNone, 0x37FFF, 0, 0, 0},                             // S2 of page $00: runs on
      {"S10513FF", ErrBankAddress, 0, 0, 0, 1, BankFault::NoPage},           // refused by its first address
  };
  for (const CutCase& Case : Cases) {
    const std::string Token = WithData(Case.Token);
    // A new record for each case, so that the CutBytes of the last one can't stand in for this
    // one's.
    SRecDataRec Rec{};
    ASSERT_EQ(ReadBankedToken(Run, Rec, Token), Case.Result) << Token;
    EXPECT_EQ(Rec.CutBytes, Case.CutBytes) << Token;
    if (Case.Result == ErrNone) {
      EXPECT_EQ(Rec.LoadAddr, Case.LoadAddr) << Token;
      EXPECT_EQ(Rec.CutLoadAddr, Case.CutLoadAddr) << Token;
    } else {
      EXPECT_EQ(Rec.RefusedPieces, Case.RefusedPieces) << Token;
      EXPECT_EQ(Rec.Refusal.Fault, Case.Fault) << Token;
    }
  }
  // Without the range below $4000 the first piece of a cut record is on no
  // page: refused, with its data decoded for -crop to keep the rest.
  Run.PageWindows.clear();
  SRecDataRec Rec{};
  // $3FFF now has no page while $4000 is still on $E, so only the first piece is refused and the
  // second keeps its address $E * $4000 = $38000.
  ASSERT_EQ(ReadBankedToken(Run, Rec, WithData("S1053FFF")), ErrBankAddress);
  EXPECT_EQ(Rec.RefusedPieces, 1);
  EXPECT_EQ(Rec.CutBytes, 1);
  EXPECT_EQ(Rec.CutLoadAddr, 0x38000u);
  EXPECT_EQ(Rec.Refusal.Address, 0x3FFFu);
  // The second data byte is the one that belongs at $38000.
  EXPECT_EQ(Rec.Data[1], 0x22);
}

// Banked picks the formatter. S2 goes into Run.ForceS2 and is passed to the linear formatter; the
// banked one doesn't take it.
struct WriterCase {
  bool Banked;
  bool S2;
  std::uint32_t LoadAddr;
  const char* Line;
};

class WriterTest : public SettingsTest {};

TEST_F(WriterTest, FormatsEachRecordKind)
{
  // The start address alone picks the linear type: S1 up to $FFFF, S2 up to $FFFFFF, S3 above.
  // Eight bytes from $FFFF still make an S1. Forcing S2 lifts an S1 but leaves an S3 as it is. A
  // banked line is an S2 with the page first: $1C010 / $4000 is page 7, and the rest, $10, is
  // added to $8000. The first checksum: $0B + $12 + $34 + $24 = $75, complement $8A.
  const WriterCase Cases[] = {
      {false, false, 0x1234, "S10B123401020304050607088A"},
      {false, true, 0x1234, "S20C001234010203040506070889"},
      {false, false, 0x12340, "S20C01234001020304050607086B"},
      {true, false, 0x1C010, "S20C078010010203040506070838"},
      {false, false, 0xFFF8, "S10BFFF80102030405060708D9"},
      {false, false, 0xFFFF, "S10BFFFF0102030405060708D2"},
      {false, false, 0x10000, "S20C0100000102030405060708CE"},
      {false, true, 0x0000, "S20C0000000102030405060708CF"},
      {true, false, 0x3FF8, "S20C00BFF8010203040506070818"},
      {true, false, 0x4000, "S20C01800001020304050607084E"},
      {true, false, 0x0000, "S20C00800001020304050607084F"},
      {true, true, 0x1C000, "S20C078000010203040506070848"},
      {true, false, 0xE0000, "S20C388000010203040506070817"},
      {false, false, 0xFFFFF8, "S20CFFFFF80102030405060708D9"},
      {false, false, 0x1000000, "S30D010000000102030405060708CD"},
      {false, true, 0xFFFFFFF8, "S30DFFFFFFF80102030405060708D9"},
  };
  for (const WriterCase& Case : Cases) {
    Run.ForceS2 = Case.S2;
    char Text[MaxRecordChars];
    char* End = Case.Banked ? FormatBankedSRec(Text, Case.LoadAddr, 8, OneToEight.data())
                            : FormatLinearSRec(Text, Case.LoadAddr, 8, OneToEight.data(), Case.S2 != 0);
    // The formatters return the end of what they wrote, so the string is made from the two
    // pointers and needs no closing zero.
    EXPECT_EQ(std::string(Text, End), std::string(Case.Line) + "\r\n") << Case.Line;
  }
}

TEST_F(WriterTest, S3RecordsHoldAtMost250Bytes)
{
  // The count byte ends at 255, and an S3 spends 4 on the address and 1 on the checksum, which
  // leaves 250 for data. One byte more forces a second record.
  std::vector<std::uint8_t> Block(251);
  for (std::size_t I = 0; I < Block.size(); ++I)
    Block[I] = static_cast<std::uint8_t>(I);
  char Text[MaxRecordChars];
  std::string Lines(Text, FormatLinearSRec(Text, 0x2000000, 251, Block.data(), Run.ForceS2 != 0));
  const std::size_t Break = Lines.find("\r\n");
  // Without a line break the substr calls below would work from npos, so the test stops here.
  ASSERT_NE(Break, std::string::npos);
  const std::string First = Lines.substr(0, Break);
  const std::string Second = Lines.substr(Break + 2);
  EXPECT_EQ(First.substr(0, 12), "S3FF02000000");
  // S3FF, eight address digits, 250 bytes as 500 digits and two for the checksum.
  EXPECT_EQ(First.size(), 4u + 8 + 500 + 2);
  // The last byte ($FA) at $20000FA: 06 + 02 + 00 + 00 + FA + FA = $1FC, complement $03.
  EXPECT_EQ(Second, "S306020000FAFA03\r\n");
}

}  // namespace

namespace {

// The bulk coders and the strict sum against the one-pair rule, over runs of every length with
// hex digits of both cases and now and then any other character.
TEST(FastHex, BulkCodingAndTheStrictSumEqualThePairRule)
{
  std::mt19937 Random(5);
  const std::string Digits = "0123456789ABCDEFabcdef";
  for (int Round = 0; Round < 2000; ++Round) {
    // From 0 to 79 pairs, so empty text and lengths that are no multiple of a larger step come up
    // among the 2000 rounds.
    const std::size_t Count = Random() % 80;
    std::string Text(2 * Count, '0');
    for (char& C : Text)
      C = Random() % 50 == 0 ? static_cast<char>(Random()) : Digits[Random() % Digits.size()];
    // Bulk is decoded in one call and Single pair by pair with GetHexByte, the rule the others
    // must match.
    std::vector<std::uint8_t> Bulk(Count), Single(Count);
    unsigned DecodedSum;
    // This decoder goes on past a stray character: it must still give the bytes GetHexByte gives,
    // and reports the stray only in its return value.
    const bool DecodedDigits = DecodeHexPairs(Text.data(), Count, Bulk.data(), DecodedSum);
    unsigned SingleSum = 0;
    for (std::size_t I = 0; I < Count; ++I) {
      const char* Cursor = Text.data() + 2 * I;
      GetHexByte(&Single[I], &Cursor);
      // The byte is added after it was cut to 8 bits, so a pair such as "G0" adds 0 and not 256.
      SingleSum += Single[I];
    }
    ASSERT_EQ(Bulk, Single) << Text;
    EXPECT_EQ(DecodedSum, SingleSum) << Text;
    // The strict sum: refused exactly when a character is no hex digit.
    const bool AllDigits = Text.find_first_not_of(Digits) == std::string::npos;
    // Worked from the text itself, because the random character put in may happen to be a hex
    // digit.
    EXPECT_EQ(DecodedDigits, AllDigits) << Text;
    unsigned StrictSum;
    ASSERT_EQ(SumHexPairs(Text.data(), Count, StrictSum), AllDigits) << Text;
    // The sum is read only when the text was accepted; after a refusal its value is left out of
    // the test.
    if (AllDigits) {
      EXPECT_EQ(StrictSum, SingleSum) << Text;
    }
    // The whole-record decoder: the same bytes and sum, refused for any other character.
    std::vector<std::uint8_t> Run(Count);
    unsigned RunSum;
    ASSERT_EQ(DecodeHexRun(Text.data(), Count, Run.data(), RunSum), AllDigits) << Text;
    if (AllDigits) {
      EXPECT_EQ(Run, Single) << Text;
      EXPECT_EQ(RunSum, SingleSum) << Text;
    }

    std::vector<std::uint8_t> Bytes(Count);
    unsigned Sum = 0;
    std::string Want;
    for (auto& Byte : Bytes) {
      Byte = static_cast<std::uint8_t>(Random());
      Sum += Byte;
      char Pair[3];
      std::snprintf(Pair, sizeof Pair, "%02X", Byte);
      Want += Pair;
    }
    // The question marks show up any place the encoder leaves unwritten. Want is in upper case, so
    // lower-case digits would fail as well.
    std::string Encoded(2 * Count, '?');
    EXPECT_EQ(EncodeHexPairs(Bytes.data(), Count, Encoded.data()), Sum);
    ASSERT_EQ(Encoded, Want);
  }
}

}  // namespace

namespace {

// The check made from what a reader decoded gives exactly what the whole
// -strict test gives, over records made wrong in every way: a changed
// count, a cut or lengthened token, a stray character, a wrong checksum.
TEST(CheckReadRecord, AgreesWithTheStrictTest)
{
  std::mt19937 Random(11);
  const std::string Digits = "0123456789ABCDEFabcdef";
  // Counts the records that reach the comparison, since the loop passes over those the reader
  // refuses.
  int Checked = 0;
  for (int Round = 0; Round < 20000; ++Round) {
    const char Type = "123"[Random() % 3];
    const unsigned AddrBytes = Type == '1' ? 2 : Type == '2' ? 3 : 4;
    const unsigned Data = Random() % 40;
    std::string Token = "S";
    Token += Type;
    // The checksum covers the count, so the sum starts with it: an S1 with 8 data bytes has 2 + 8
    // + 1 = 11, written 0B. It must be printed before the address and data are added.
    unsigned Sum = AddrBytes + Data + 1;
    char Pair[3];
    std::snprintf(Pair, sizeof Pair, "%02X", Sum);
    Token += Pair;
    for (unsigned I = 0; I < AddrBytes + Data; ++I) {
      const unsigned Byte = Random() % 256;
      Sum += Byte;
      // The case of the digits is drawn for each byte, so a token mixes both.
      std::snprintf(Pair, sizeof Pair, Random() % 2 ? "%02X" : "%02x", Byte);
      Token += Pair;
    }
    // The complement of the low byte of the sum, so that count, address, data and checksum add up
    // to $FF modulo 256.
    std::snprintf(Pair, sizeof Pair, "%02X", ~Sum & 0xFFu);
    Token += Pair;
    // Four of the six choices change characters or length as drawn, one changes the count, and one
    // leaves the record right, so agreement on good records is tested too.
    switch (Random() % 6) {
    case 0:
      // Starting at index 2 keeps the S and the type. The digit drawn may equal the old one or
      // differ only in case, and the record then stays right.
      Token[2 + Random() % (Token.size() - 2)] = Digits[Random() % Digits.size()];
      break;
    case 1:
      Token[2 + Random() % (Token.size() - 2)] = static_cast<char>(Random() % 256);
      break;
    case 2:
      // The new length lies between 4, just type and count, and the full length, which cuts
      // nothing.
      Token.resize(4 + Random() % (Token.size() - 3));
      break;
    case 3:
      // Adds one to four characters from 0123, so the extra part may end in the middle of a pair.
      Token += Digits.substr(0, 1 + Random() % 4);
      break;
    case 4:
      std::snprintf(Pair, sizeof Pair, "%02X", static_cast<unsigned>(Random() % 256));
      // Puts a random count over the old one while the data stays, so the count may ask for more
      // or fewer bytes than there are.
      Token.replace(2, 2, Pair);
      break;
    default:
      break;
    }
    SRecDataRec Record{};
    // CheckReadRecord works from what the reader decoded, so it is asked only about data records
    // the reader accepted. A token cut too short is passed over here.
    if (ConvertLinearSRec(Record, Token) != ErrNone || Record.RecType != RecTypeData)
      continue;
    // The two must return the same verdict, not merely agree that a record is bad.
    ASSERT_EQ(CheckReadRecord(Token, Record), CheckStrictRecord(Token)) << Token;
    ++Checked;
  }
  // Keeps the test from passing on too few comparisons: more than half of the 20000 rounds must
  // get as far as the check.
  EXPECT_GT(Checked, 10000);
}

}  // namespace
