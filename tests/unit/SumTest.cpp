// The checks -sum places: every method's check value over "123456789" as
// the CRC catalogue gives it, the written-out form of a CRC against its
// name, runs of one value against the same bytes one by one, and a range of
// a sparse image against its bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "codec/SumMethods.h"
#include "image/ImageSums.h"

namespace {

// Puts the whole vector through a fresh register in one Update. Other tests take this as the plain
// value of a range of bytes.
std::uint32_t SumOf(const SumMethod& Method, const std::vector<std::uint8_t>& Bytes)
{
  SumRegister Sum(Method);
  Sum.Update(Bytes.data(), Bytes.size());
  return Sum.Value();
}

SumMethod MethodNamed(const char* Word)
{
  SumMethod Method;
  bool LittleEndian = false;
  // EXPECT and not ASSERT, because GoogleTest's fatal macros return without a value and so can't
  // be used in a function that returns one. An unknown word marks the test as failed, and Method
  // is still returned.
  EXPECT_EQ(ParseSumMethod(Word, Method, LittleEndian), MethodWord::Known) << Word;
  return Method;
}

// A CRC of Width bits with random parameters; Reflection's bit 0 reflects
// the input, bit 1 the output.
SumMethod RandomCrc(std::mt19937& Random, unsigned Width, int Reflection)
{
  SumMethod Method;
  Method.Width = Width;
  // Shifting a 32-bit 1 by 32 places is undefined, so width 32 gets its mask directly. For width 8
  // the shift gives $100 - 1 = $FF.
  const std::uint32_t Mask = Width == 32 ? 0xFFFFFFFFu : (1u << Width) - 1;
  // Setting bit 0 keeps the polynomial from being zero, which ParseSumMethod refuses in a
  // written-out CRC. A masked draw of 0 becomes 1.
  Method.Poly = (static_cast<std::uint32_t>(Random()) & Mask) | 1;
  Method.Init = static_cast<std::uint32_t>(Random()) & Mask;
  Method.XorOut = static_cast<std::uint32_t>(Random()) & Mask;
  // Reflection 2, for example, gives RefIn false and RefOut true, so counting from 0 to 3 covers
  // the four combinations.
  Method.RefIn = (Reflection & 1) != 0;
  Method.RefOut = (Reflection & 2) != 0;
  return Method;
}

const std::vector<std::uint8_t> Check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

struct CheckCase {
  const char* Name;
  std::uint32_t Value;
};

TEST(SumMethods, EveryMethodGivesItsCheckValue)
{
  // Several rows differ only by a final complement and so bear each other out: $CBF43926 XOR
  // $FFFFFFFF = $340BC6D9 (CRC-32 and JAMCRC), $D64E XOR $FFFF = $29B1 (GENIBUS and IBM-3740). For
  // the sums, NEG8 is $100 - $DD = $23 and NOT8 is one less, $22.
  const CheckCase Cases[] = {
      {"CRC-32/ISO-HDLC", 0xCBF43926},
      {"CRC-32", 0xCBF43926},
      {"CRC-32/BZIP2", 0xFC891918},
      {"CRC-32/MPEG-2", 0x0376E6E7},
      {"CRC-32/CKSUM", 0x765E7680},
      {"CRC-32/JAMCRC", 0x340BC6D9},
      {"CRC-32/ISCSI", 0xE3069283},
      {"CRC-32C", 0xE3069283},
      {"CRC-16/IBM-3740", 0x29B1},
      {"CRC-16/CCITT-FALSE", 0x29B1},
      {"CRC-16/AUTOSAR", 0x29B1},
      {"CRC-16/XMODEM", 0x31C3},
      {"CRC-16/SPI-FUJITSU", 0xE5CC},
      {"CRC-16/AUG-CCITT", 0xE5CC},
      {"CRC-16/KERMIT", 0x2189},
      {"CRC-16/IBM-SDLC", 0x906E},
      {"CRC-16/X-25", 0x906E},
      {"CRC-16/ARC", 0xBB3D},
      {"CRC-16/MODBUS", 0x4B37},
      {"CRC-16/CMS", 0xAEE7},
      {"CRC-16/UMTS", 0xFEE8},
      {"CRC-16/USB", 0xB4C8},
      {"CRC-16/GENIBUS", 0xD64E},
      {"CRC-16/MCRF4XX", 0x6F91},
      {"CRC-8/SMBUS", 0xF4},
      {"CRC-8/AUTOSAR", 0xDF},
      {"CRC-8/SAE-J1850", 0x4B},
      {"CRC-8/CDMA2000", 0xDA},
      // "123456789" adds up to 477 ($1DD); XORed it is $31.
      {"SUM8", 0xDD},
      {"SUM16", 0x01DD},
      {"SUM32", 0x000001DD},
      {"NEG8", 0x23},
      {"NEG16", 0xFE23},
      {"NEG32", 0xFFFFFE23},
      {"NOT8", 0x22},
      {"NOT16", 0xFE22},
      {"NOT32", 0xFFFFFE22},
      {"XOR8", 0x31},
  };
  for (const CheckCase& Case : Cases)
    EXPECT_EQ(SumOf(MethodNamed(Case.Name), Check), Case.Value) << Case.Name;
}

TEST(SumMethods, TheWrittenOutFormEqualsTheName)
{
  // The fields after CRC are the width in decimal, then polynomial, start value, input reflection,
  // output reflection and final XOR, with the three values in hex. The second row also shows that
  // the word may be in lower case.
  const std::pair<const char*, const char*> Same[] = {
      {"CRC:16:8005:FFFF:1:1:0", "CRC-16/MODBUS"},
      {"crc:32:04C11DB7:FFFFFFFF:1:1:FFFFFFFF", "CRC-32"},
      {"CRC:8:2F:FF:0:0:FF", "CRC-8/AUTOSAR"},
      {"CRC:16:1021:1D0F:0:0:0", "CRC-16/SPI-FUJITSU"},
  };
  // A fixed seed gives the same 1000 bytes on each run. They take both forms well past the nine
  // bytes of the check string.
  std::mt19937 Random(35);
  std::vector<std::uint8_t> Data(1000);
  for (auto& Byte : Data)
    Byte = static_cast<std::uint8_t>(Random());
  for (const auto& [Written, Name] : Same) {
    EXPECT_EQ(SumOf(MethodNamed(Written), Check), SumOf(MethodNamed(Name), Check)) << Written;
    EXPECT_EQ(SumOf(MethodNamed(Written), Data), SumOf(MethodNamed(Name), Data)) << Written;
  }
}

TEST(SumMethods, WordsThatNameNoMethod)
{
  SumMethod Method;
  // The first call sets the flag and the XOR8 call, which has no :LE, must clear it again. A
  // parser that only ever set the flag would carry the byte order of one word over to the next.
  bool LittleEndian = true;
  EXPECT_EQ(ParseSumMethod("crc-16/modbus:le", Method, LittleEndian), MethodWord::Known);
  EXPECT_TRUE(LittleEndian);
  EXPECT_EQ(ParseSumMethod("XOR8", Method, LittleEndian), MethodWord::Known);
  EXPECT_FALSE(LittleEndian);
  // The 0x prefix is optional and its X may be of either case. Poly and Init are looked at
  // directly to show that the prefix adds nothing to the value.
  EXPECT_EQ(ParseSumMethod("CRC:16:0x8005:0XFFFF:1:1:0x0", Method, LittleEndian), MethodWord::Known);
  EXPECT_EQ(Method.Poly, 0x8005u);
  EXPECT_EQ(Method.Init, 0xFFFFu);
  // The refused CRCs each break one rule: a width of 12, a polynomial of 17 bits for width 16, a
  // reflection flag of 2, a field too few, a suffix other than LE, a digit that is not hex, a
  // prefix without digits, nine hex digits. A zero polynomial has its own answer, and so has CRC32
  // without the hyphen, with or without :LE.
  const std::pair<const char*, MethodWord> Cases[] = {
      {"", MethodWord::NoSuchMethod},
      {"CRC", MethodWord::NoSuchMethod},
      {"CRC-16", MethodWord::NoSuchMethod},
      {"MD5", MethodWord::NoSuchMethod},
      {"SUM64", MethodWord::NoSuchMethod},
      {"CRC32:LE:LE", MethodWord::NoSuchMethod},
      {":LE", MethodWord::NoSuchMethod},
      {"CRC32", MethodWord::TwoCrc32},
      {"crc32:le", MethodWord::TwoCrc32},
      {"CRC:12:80F:0:0:0:0", MethodWord::BadCrc},
      {"CRC:16:18005:0:0:0:0", MethodWord::BadCrc},
      {"CRC:16:8005:0:2:0:0", MethodWord::BadCrc},
      {"CRC:16:8005:0:0:0", MethodWord::BadCrc},
      {"CRC:16:8005:0:0:0:0:BE", MethodWord::BadCrc},
      {"CRC:8:G7:0:0:0:0", MethodWord::BadCrc},
      {"CRC:16:0x:0:0:0:0", MethodWord::BadCrc},
      {"CRC:16:0x123456789:0:0:0:0", MethodWord::BadCrc},
      {"CRC:16:0:FFFF:1:1:0", MethodWord::ZeroPolynomial},
      {"CRC:8:0x00:0:0:0:0", MethodWord::ZeroPolynomial},
  };
  for (const auto& [Word, Want] : Cases)
    EXPECT_EQ(ParseSumMethod(Word, Method, LittleEndian), Want) << '"' << Word << '"';
}

// Runs of one value folded in at once give what the byte loop gives, for
// every width and reflection and for the sums, over random runs.
TEST(SumMethods, RunsMatchTheByteLoop)
{
  std::mt19937 Random(1035);
  std::vector<SumMethod> Methods;
  // Three widths by four reflections make 12 CRCs, and the six sums below bring the list to 18
  // methods.
  for (unsigned Width : {8u, 16u, 32u})
    for (int Reflection = 0; Reflection < 4; ++Reflection)
      Methods.push_back(RandomCrc(Random, Width, Reflection));
  for (const char* Name : {"SUM8", "SUM16", "SUM32", "NEG16", "NOT32", "XOR8"})
    Methods.push_back(MethodNamed(Name));
  for (const SumMethod& Method : Methods)
    for (int Round = 0; Round < 20; ++Round) {
      // Both registers are fed the same bytes. They differ only in how a run goes in: by UpdateRun
      // for Folded, as a vector of equal bytes for Looped.
      SumRegister Folded(Method), Looped(Method);
      for (int Piece = 0; Piece < 4; ++Piece) {
        const std::uint8_t Value = static_cast<std::uint8_t>(Random());
        // The length goes from 0 to 2999, so an empty run may come up and must leave the value as
        // it was.
        const std::size_t Run = Random() % 3000;
        const std::vector<std::uint8_t> Bytes(Run, Value);
        Folded.UpdateRun(Value, Run);
        Looped.Update(Bytes.data(), Bytes.size());
        // A random byte after each run makes the next run start from a changed state, and shows
        // that ordinary updates can follow a folded run.
        const std::uint8_t Between = static_cast<std::uint8_t>(Random());
        Folded.Update(&Between, 1);
        Looped.Update(&Between, 1);
      }
      EXPECT_EQ(Folded.Value(), Looped.Value())
          << "width " << Method.Width << ", reflection " << Method.RefIn << Method.RefOut << ", round " << Round;
    }
}

// Eight bytes a step give what one byte a step gives, for every width and reflection.
TEST(SumMethods, EightBytesAStepMatchOneByteAStep)
{
  std::mt19937 Random(1036);
  std::vector<std::uint8_t> Data(1000);
  for (auto& Byte : Data)
    Byte = static_cast<std::uint8_t>(Random());
  for (unsigned Width : {8u, 16u, 32u})
    for (int Reflection = 0; Reflection < 4; ++Reflection) {
      const SumMethod Method = RandomCrc(Random, Width, Reflection);
      SumRegister Whole(Method), Bytewise(Method);
      Whole.Update(Data.data(), Data.size());
      // One byte a call leaves Update nothing to take in a larger step, so this register holds the
      // value the eight-byte path must reach.
      for (std::uint8_t Byte : Data)
        Bytewise.Update(&Byte, 1);
      EXPECT_EQ(Whole.Value(), Bytewise.Value()) << "width " << Width << ", reflection " << Reflection;
    }
}

// A range cut in two, the second part worked from 0 and joined on, gives
// the value of the whole, for every width and reflection and for the sums.
TEST(SumMethods, TwoPartsJoinedGiveTheWhole)
{
  std::mt19937 Random(1037);
  // 70000 bytes leave room for a cut beyond 65536: at 65537 the second part still has 4463 bytes.
  std::vector<std::uint8_t> Data(70000);
  for (auto& Byte : Data)
    Byte = static_cast<std::uint8_t>(Random());
  std::vector<SumMethod> Methods;
  for (unsigned Width : {8u, 16u, 32u})
    for (int Reflection = 0; Reflection < 4; ++Reflection)
      Methods.push_back(RandomCrc(Random, Width, Reflection));
  for (const char* Name : {"SUM8", "SUM32", "NEG16", "NOT32", "XOR8"})
    Methods.push_back(MethodNamed(Name));
  // Cut 0 leaves the first part empty and Data.size() the second, so joining with nothing on
  // either side is covered too.
  for (const SumMethod& Method : Methods)
    for (std::size_t Cut : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{65537}, Data.size()}) {
      SumRegister First(Method), Whole(Method);
      // The second part must come from Following and not from the plain constructor, which First
      // uses. The method's start value belongs to the whole range once.
      SumRegister Second = SumRegister::Following(Method);
      First.Update(Data.data(), Cut);
      Second.Update(Data.data() + Cut, Data.size() - Cut);
      // Append needs the length of the second part as well as its register, because a CRC changes
      // with each byte that follows. For cut 4096 that length is 65904.
      First.Append(Second, Data.size() - Cut);
      Whole.Update(Data.data(), Data.size());
      EXPECT_EQ(First.Value(), Whole.Value()) << "width " << Method.Width << ", cut " << Cut;
    }
}

// A name of its own for the tests that need Run, which SettingsTest renews before each of them.
class ImageSumTest : public SettingsTest {};

// A range of a sparse image, cut anywhere, gives the value of its bytes.
TEST_F(ImageSumTest, ARangeOfASparseImageIsItsBytes)
{
  Run.MapStartAddr = 0;
  Run.MapEndAddr = 0x3FFFF;
  // The rule is applied once both addresses are set, and before NewImage takes its map from Run.
  ApplyAddressRule(Run);
  ImageStore Image;
  ASSERT_EQ(NewImage(Image, Run), ErrNone);
  std::mt19937 Random(36);
  for (int Record = 0; Record < 40; ++Record) {
    std::uint8_t Data[16];
    for (auto& Byte : Data)
      Byte = static_cast<std::uint8_t>(Random());
    // The modulus keeps all 16 bytes inside the map: the highest start is MapSize - 17. Forty
    // records fill at most 640 of the $40000 bytes, so most of the image stays unwritten.
    ASSERT_TRUE(Image.Write(Random() % (Run.MapSize - 16), Data, sizeof Data));
  }
  // Taken after the last write, since this is a copy that later writes would not reach.
  const std::vector<std::uint8_t> Bytes = BytesOf(Image);
  for (const char* Name : {"CRC-32", "CRC-16/XMODEM", "CRC-8/SMBUS", "SUM16", "XOR8"})
    for (int Round = 0; Round < 10; ++Round) {
      // The two draws may come in either order, so they are swapped where needed. Equal draws give
      // a range of one byte.
      std::size_t First = Random() % Run.MapSize, Last = Random() % Run.MapSize;
      if (First > Last)
        std::swap(First, Last);
      const SumMethod Method = MethodNamed(Name);
      // Last belongs to the range, as it does for ImageSum, while the end iterator stands one past
      // it. With First = Last = 5 the vector holds byte 5 alone.
      const std::vector<std::uint8_t> Range(Bytes.begin() + First, Bytes.begin() + Last + 1);
      EXPECT_EQ(ImageSum(Image, Method, First, Last), SumOf(Method, Range)) << Name << " " << First << "-" << Last;
    }
}

}  // namespace
