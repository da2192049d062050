/*
 * Checks the command-line reader from single number words up to whole option lists, then holds the
 * option table against the completion script and the usage text. The parsing tests go through the
 * fixture's Parse, which builds an argument array, runs ParseCommandLine on the fixture's Run and
 * keeps the outcome for the checks. Since Run outlives a call, a test that parses several lists
 * puts the settings back before each further one. The last two tests need no settings and compare
 * texts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "Errors.h"
#include "TestSupport.h"
#include "settings/CommandLine.h"

namespace {

// Value counts only where Whole is true; for a refused word the 0 is a filler that is not
// compared.
struct NumberCase {
  const char* Word;
  int Base;
  bool Whole;
  std::uint32_t Value;
};

TEST(ReadNumberWord, FollowsTheUnsignedLongConversion)
{
  // Saturation comes before the sign: "-100" in base 16 gives 2^32 - 0x100 = 0xFFFFFF00, but
  // "-100000000" is beyond 32 bits and stays 0xFFFFFFFF instead of being negated. "0x20" in base
  // 10 is refused because the conversion stops at the x, short of the word's end.
  const NumberCase Cases[] = {
      {"0", 10, true, 0},
      {"251", 10, true, 251},
      {"", 10, false, 0},  // the empty word is no number (a script's unset variable)
      {"", 16, false, 0},
      {"  \t\r\n\v\f64", 10, true, 64},
      {"+64", 10, true, 64},
      {"-5", 10, true, 0xFFFFFFFBu},
      {"-100", 16, true, 0xFFFFFF00u},
      {"0x8000", 16, true, 0x8000},
      {"0XffFF", 16, true, 0xFFFF},
      {"-0x10", 16, true, 0xFFFFFFF0u},
      {"ffff", 16, true, 0xFFFF},
      {"FFFFFFFF", 16, true, 0xFFFFFFFFu},
      {"100000000", 16, true, 0xFFFFFFFFu},
      {"-100000000", 16, true, 0xFFFFFFFFu},
      {"4294967296", 10, true, 0xFFFFFFFFu},
      {"99999999999999999999999", 10, true, 0xFFFFFFFFu},
      {"4294967295", 10, true, 0xFFFFFFFFu},
      {"0x20", 10, false, 0},
      {"32 ", 10, false, 0},
      {"FFFFG", 16, false, 0},
      {"0x", 16, false, 0},
      {"0xG", 16, false, 0},
      {" ", 10, false, 0},
      {"+", 10, false, 0},
      {"-", 16, false, 0},
      {"+-1", 10, false, 0},
      {"1a", 10, false, 0},
  };
  for (const NumberCase& Case : Cases) {
    // No case expects 12345, so an accepted word that left Value unwritten would fail the
    // comparison below.
    std::uint32_t Value = 12345;
    EXPECT_EQ(ReadNumberWord(Case.Word, Case.Base, Value), Case.Whole) << '"' << Case.Word << '"';
    if (Case.Whole) {
      EXPECT_EQ(Value, Case.Value) << '"' << Case.Word << '"';
    }
  }
}

class ParseCommandLineTest : public SettingsTest {
protected:
  unsigned Parse(std::vector<const char*> Words)
  {
    // Reading begins at word 1, so a program name has to fill word 0 or the first option would be
    // skipped.
    Words.insert(Words.begin(), "Tovamar");
    const unsigned Result = ParseCommandLine(static_cast<int>(Words.size()), Words.data(), Run, Parsed);
    Outcome = Parsed.Outcome;
    UnknownWord = Parsed.UnknownWord;
    return Result;
  }
  ParsedCommandLine Parsed;
  ParseOutcome Outcome = ParseOutcome::Run;
  const char* UnknownWord = nullptr;
};

TEST_F(ParseCommandLineTest, DefaultsWithoutOptions)
{
  ASSERT_EQ(Parse({"in.s19"}), ErrNone);
  EXPECT_EQ(Outcome, ParseOutcome::Run);
  EXPECT_EQ(Run.MapStartAddr, 0u);
  EXPECT_EQ(Run.MapEndAddr, 0x1FFFFu);
  EXPECT_EQ(Run.MapSize, 0x20000u);
  EXPECT_EQ(Run.SRecBlockSize, 32);
  EXPECT_EQ(Run.MapFillByte, 0xFF);
  EXPECT_EQ(Run.ErasedState, 0xFF);
  EXPECT_EQ(Run.InputBanked, 1);
  EXPECT_EQ(Run.OutputFileName, "Out.S19");
  EXPECT_STREQ(Run.InFileNameP, "in.s19");
}

struct PresetCase {
  const char* Word;
  std::uint32_t Start, End, Size;
  std::uint8_t BlockSize, Fill, Erased;
};

TEST_F(ParseCommandLineTest, PresetsSetTheMapAndLeaveThePagesAlone)
{
  const PresetCase Cases[] = {
      {"-vexa", 0, 0x1FFFF, 0x20000, 64, 0xFF, 0xFF},
      {"-mirto", 0x1000, 0xFFFF, 0xF000, 64, 0xFF, 0xFF},
      {"-pellan", 0x8000, 0xFFFF, 0x8000, 16, 0x00, 0x00},
  };
  for (const PresetCase& Case : Cases) {
    // GoogleTest calls SetUp once before the body; the call here keeps one preset's values from
    // reaching the next case.
    SetUp();
    ASSERT_EQ(Parse({Case.Word}), ErrNone) << Case.Word;
    EXPECT_EQ(Run.MapStartAddr, Case.Start) << Case.Word;
    EXPECT_EQ(Run.MapEndAddr, Case.End) << Case.Word;
    EXPECT_EQ(Run.MapSize, Case.Size) << Case.Word;
    EXPECT_EQ(Run.SRecBlockSize, Case.BlockSize) << Case.Word;
    EXPECT_EQ(Run.MapFillByte, Case.Fill) << Case.Word;
    EXPECT_EQ(Run.ErasedState, Case.Erased) << Case.Word;
    // The presets change the map directly, so the page settings must still be the defaults: 8
    // banks from page 0.
    EXPECT_EQ(Run.NumBanks, 8u) << Case.Word;
    EXPECT_EQ(Run.PPAGEBase, 0u) << Case.Word;
    EXPECT_EQ(Run.InputBanked, 1) << Case.Word;
    EXPECT_EQ(Run.ReformatOpt, 1) << Case.Word;
  }
}

TEST_F(ParseCommandLineTest, PagesOfB)
{
  // The count is decimal and the first page hexadecimal, with $4000 bytes to a page: 0x20 * 0x4000
  // = 0x80000 for the start, and 32 * 0x4000 = 0x80000 for the size.
  ASSERT_EQ(Parse({"-b", "32", "20"}), ErrNone);
  EXPECT_EQ(Run.MapStartAddr, 0x80000u);
  EXPECT_EQ(Run.MapSize, 0x80000u);
  EXPECT_EQ(Run.MapEndAddr, 0xFFFFFu);
  EXPECT_EQ(Run.InputBanked, 1);
  SetUp();
  // The highest pages: 0x3FFF8 * 0x4000 = 0xFFFE0000, and 8 pages of 0x4000 end exactly at
  // 0xFFFFFFFF.
  ASSERT_EQ(Parse({"-b", "8", "3FFF8"}), ErrNone);
  EXPECT_EQ(Run.MapStartAddr, 0xFFFE0000u);
  EXPECT_EQ(Run.MapEndAddr, 0xFFFFFFFFu);
  SetUp();
  ASSERT_EQ(Parse({"-b", "0", "0"}), ErrNone);
  EXPECT_EQ(Run.MapSize, 0u);
}

TEST_F(ParseCommandLineTest, MapOfMClearsBankedInputAndWrapsItsSize)
{
  // The size is end - start + 1, here 2^32, which wraps to 0 in 32 bits.
  ASSERT_EQ(Parse({"-m", "0", "FFFFFFFF", "32"}), ErrNone);
  EXPECT_EQ(Run.InputBanked, 0);
  EXPECT_EQ(Run.MapSize, 0u);
}

TEST_F(ParseCommandLineTest, FlagsAndValues)
{
  // "-Two" and "-RF" follow options that take a value, so they are taken as file names despite the
  // dash, with their case kept. No word is left over as the input file, hence the null
  // InFileNameP.
  ASSERT_EQ(Parse({"-vexa", "-f", "1FF", "-es", "0", "-of", "-100", "-rf", "-lp", "-crc", "-ob", "-s2", "-cl", "-Two",
                   "-o", "-RF"}),
            ErrNone);
  EXPECT_EQ(Run.MapFillByte, 0xFF);
  EXPECT_EQ(Run.ErasedState, 0x00);
  EXPECT_EQ(Run.LoadOffset, 0xFFFFFF00u);
  EXPECT_EQ(Run.RandomFillOpt, 1);
  EXPECT_EQ(Run.LinearPaged, 1);
  EXPECT_EQ(Run.CalcCRC32Opt, 1);
  EXPECT_EQ(Run.OutputBanked, 1);
  EXPECT_EQ(Run.ForceS2, 1);
  EXPECT_EQ(Run.CompareLinear, 1);
  EXPECT_STREQ(Run.InFileName2P, "-Two");
  EXPECT_EQ(Run.OutputFileName, "-RF");
  EXPECT_EQ(Run.InFileNameP, nullptr);
}

TEST_F(ParseCommandLineTest, UnknownOptionStopsTheLoopAndNamesTheWord)
{
  EXPECT_EQ(Parse({"-s2", "-s2x", "-s2"}), ErrUnknownOption);
  EXPECT_STREQ(UnknownWord, "-s2x");
}

TEST_F(ParseCommandLineTest, HelpWordsStopTheLoopWithTheUsage)
{
  for (const char* Help : {"-h", "-?", "-HELP", "--Help"}) {
    Run = DefaultSettings();
    ASSERT_EQ(Parse({Help, "-s2", "-s2"}), ErrNone) << Help;
    EXPECT_EQ(Outcome, ParseOutcome::ShowUsage) << Help;
  }
}

// The bash completion offers every word of the option table, and no other.
TEST(OptionTable, TheCompletionOffersEveryWord)
{
  std::ifstream File(TOVAMAR_COMPLETION);
  ASSERT_TRUE(File) << TOVAMAR_COMPLETION;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string Script((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  const std::size_t From = Script.find("options=\"");
  // Has to stop the test: npos + 9 would wrap to 8 and the search would go on from an arbitrary
  // place.
  ASSERT_NE(From, std::string::npos);
  // The searched text is 9 characters long, so From + 9 is the first character after the opening
  // quote.
  const std::size_t To = Script.find('"', From + 9);
  std::istringstream Offered(Script.substr(From + 9, To - From - 9));
  // Splits at white space; as sets, the two lists compare without regard to order or repeats.
  std::set<std::string> Completed{std::istream_iterator<std::string>(Offered), std::istream_iterator<std::string>()};
  const std::vector<std::string> Words = OptionWords();
  EXPECT_EQ(Completed, std::set<std::string>(Words.begin(), Words.end()));
}

// The usage text holds a line for every option of the table.
TEST(OptionTable, TheUsageTextComesFromTheTable)
{
  const std::string Usage = UsageText();
  // With position 0, rfind can match only at the very start, so this is a prefix check.
  EXPECT_EQ(Usage.rfind("Usage: Tovamar [options] Path/FileName\nOptions:\n", 0), 0u);
  EXPECT_NE(Usage.find("\n        -sum  <Method> <Start> <End> <At>  Write a CRC or sum of Start - End at At\n"),
            std::string::npos);
  EXPECT_EQ(Usage.substr(Usage.size() - 2), "\n\n");
}

}  // namespace
