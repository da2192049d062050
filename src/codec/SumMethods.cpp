/*
 * Turns a method word into a SumMethod and computes that checksum over data fed in pieces. Parsing
 * upper-cases the word, splits it at the colons and looks it up or reads it as a custom CRC. A
 * SumRegister then takes bytes through Update or UpdateRun; CRCs live in Register, the other
 * families in Total, and Value applies the final steps without changing either. Pieces summed
 * apart are joined with Append, which for a CRC needs the later piece to have started from
 * register 0, as Following arranges. The shift tables for joins and long runs are built at first
 * use.
 */
#include "codec/SumMethods.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// Poly and Init are held unmirrored even where RefIn is true; SumRegister mirrors them itself.
// Names must be in upper case and without a colon, as they are compared with a word already
// upper-cased and split.
struct NamedCrc {
  const char* Name;
  unsigned Width;
  std::uint32_t Poly, Init;
  bool RefIn, RefOut;
  std::uint32_t XorOut;
  bool Alias = false;  // another name of the CRC before it: not listed among the methods
};

// The CRC catalogue's names and aliases that users of paged parts meet.
constexpr NamedCrc Catalogue[] = {
    {"CRC-32/ISO-HDLC", 32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF},
    {"CRC-32", 32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF, true},
    {"CRC-32/BZIP2", 32, 0x04C11DB7, 0xFFFFFFFF, false, false, 0xFFFFFFFF},
    {"CRC-32/MPEG-2", 32, 0x04C11DB7, 0xFFFFFFFF, false, false, 0},
    {"CRC-32/CKSUM", 32, 0x04C11DB7, 0, false, false, 0xFFFFFFFF},
    {"CRC-32/JAMCRC", 32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0},
    {"CRC-32/ISCSI", 32, 0x1EDC6F41, 0xFFFFFFFF, true, true, 0xFFFFFFFF},
    {"CRC-32C", 32, 0x1EDC6F41, 0xFFFFFFFF, true, true, 0xFFFFFFFF, true},
    {"CRC-16/IBM-3740", 16, 0x1021, 0xFFFF, false, false, 0},
    {"CRC-16/CCITT-FALSE", 16, 0x1021, 0xFFFF, false, false, 0, true},
    {"CRC-16/AUTOSAR", 16, 0x1021, 0xFFFF, false, false, 0, true},
    {"CRC-16/XMODEM", 16, 0x1021, 0, false, false, 0},
    {"CRC-16/SPI-FUJITSU", 16, 0x1021, 0x1D0F, false, false, 0},
    {"CRC-16/AUG-CCITT", 16, 0x1021, 0x1D0F, false, false, 0, true},
    {"CRC-16/KERMIT", 16, 0x1021, 0, true, true, 0},
    {"CRC-16/IBM-SDLC", 16, 0x1021, 0xFFFF, true, true, 0xFFFF},
    {"CRC-16/X-25", 16, 0x1021, 0xFFFF, true, true, 0xFFFF, true},
    {"CRC-16/ARC", 16, 0x8005, 0, true, true, 0},
    {"CRC-16/MODBUS", 16, 0x8005, 0xFFFF, true, true, 0},
    {"CRC-16/CMS", 16, 0x8005, 0xFFFF, false, false, 0},
    {"CRC-16/UMTS", 16, 0x8005, 0, false, false, 0},
    {"CRC-16/USB", 16, 0x8005, 0xFFFF, true, true, 0xFFFF},
    {"CRC-16/GENIBUS", 16, 0x1021, 0xFFFF, false, false, 0xFFFF},
    {"CRC-16/MCRF4XX", 16, 0x1021, 0xFFFF, true, true, 0},
    {"CRC-8/SMBUS", 8, 0x07, 0, false, false, 0},
    {"CRC-8/AUTOSAR", 8, 0x2F, 0xFF, false, false, 0xFF},
    {"CRC-8/SAE-J1850", 8, 0x1D, 0xFF, false, false, 0xFF},
    {"CRC-8/CDMA2000", 8, 0x9B, 0xFF, false, false, 0},
};

struct NamedSum {
  const char* Name;
  SumMethod::Family Kind;
  unsigned Width;
};

constexpr NamedSum Sums[] = {
    {"SUM8", SumMethod::Family::Sum, 8},        {"SUM16", SumMethod::Family::Sum, 16},
    {"SUM32", SumMethod::Family::Sum, 32},      {"NEG8", SumMethod::Family::Negated, 8},
    {"NEG16", SumMethod::Family::Negated, 16},  {"NEG32", SumMethod::Family::Negated, 32},
    {"NOT8", SumMethod::Family::Inverted, 8},   {"NOT16", SumMethod::Family::Inverted, 16},
    {"NOT32", SumMethod::Family::Inverted, 32}, {"XOR8", SumMethod::Family::Xor, 8},
};

std::string UpperCase(std::string_view Text)
{
  std::string Upper(Text);
  for (char& C : Upper)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Upper;
}

// Width 32 is apart because shifting a 32-bit value by 32 is undefined; width 8 gives $FF.
std::uint32_t WidthMask(unsigned Width)
{
  return Width == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << Width) - 1;
}

// A whole word of hexadecimal digits below 2^Width, after an optional 0X
// (the word is in upper case).
bool ReadHex(std::string_view Word, unsigned Width, std::uint32_t& Value)
{
  // A bare "0X" keeps its prefix and then fails at the X, which is no hex digit.
  if (Word.size() > 2 && Word.substr(0, 2) == "0X")
    Word.remove_prefix(2);
  // Leading zeros count towards the eight digits, and eight digits cannot overflow Number.
  if (Word.empty() || Word.size() > 8)
    return false;
  std::uint64_t Number = 0;
  for (char C : Word) {
    if (!std::isxdigit(static_cast<unsigned char>(C)))
      return false;
    Number = Number * 16 +
             static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(C)) ? C - '0' : std::toupper(C) - 'A' + 10);
  }
  // For width 8, "FF" is accepted and "1FF", 511, is refused.
  if (Number > WidthMask(Width))
    return false;
  Value = static_cast<std::uint32_t>(Number);
  return true;
}

// "CRC:<width>:<poly>:<init>:<refin>:<refout>:<xorout>", split at the colons.
bool ParseCustomCrc(const std::vector<std::string_view>& Parts, SumMethod& Method)
{
  if (Parts.size() != 7)
    return false;
  // Comparing the text first means that std::stoul meets only these three words and cannot throw;
  // "08" is refused.
  if (Parts[1] == "8" || Parts[1] == "16" || Parts[1] == "32")
    Method.Width = static_cast<unsigned>(std::stoul(std::string(Parts[1])));
  else
    return false;
  const auto Flag = [](std::string_view Part, bool& Value) {
    Value = Part == "1";
    return Part == "0" || Part == "1";
  };
  Method.Kind = SumMethod::Family::Crc;
  // Width must be set by now, since ReadHex checks each value against it. The chain stops at the
  // first bad part, so after a failure Method may be partly filled.
  return ReadHex(Parts[2], Method.Width, Method.Poly) && ReadHex(Parts[3], Method.Width, Method.Init) &&
         Flag(Parts[4], Method.RefIn) && Flag(Parts[5], Method.RefOut) &&
         ReadHex(Parts[6], Method.Width, Method.XorOut);
}

// An unknown name leaves Method as it was.
bool ParseNamed(const std::string& Name, SumMethod& Method)
{
  for (const NamedCrc& Crc : Catalogue)
    if (Name == Crc.Name) {
      Method = SumMethod{SumMethod::Family::Crc, Crc.Width, Crc.Poly, Crc.Init, Crc.RefIn, Crc.RefOut, Crc.XorOut};
      return true;
    }
  for (const NamedSum& Sum : Sums)
    if (Name == Sum.Name) {
      Method = SumMethod{};
      Method.Kind = Sum.Kind;
      Method.Width = Sum.Width;
      return true;
    }
  return false;
}

// Swaps bit 0 with bit Width - 1 and so on inwards: $1021 at width 16 becomes $8408.
std::uint32_t Reflected(std::uint32_t Value, unsigned Width)
{
  std::uint32_t Mirror = 0;
  for (unsigned Bit = 0; Bit < Width; ++Bit)
    if (Value & (std::uint32_t{1} << Bit))
      Mirror |= std::uint32_t{1} << (Width - 1 - Bit);
  return Mirror;
}

}  // namespace

MethodWord ParseSumMethod(std::string_view Word, SumMethod& Method, bool& LittleEndian)
{
  const std::string Upper = UpperCase(Word);
  std::vector<std::string_view> Parts;
  // The parts are views into Upper, which must therefore stay alive and unchanged until parsing
  // ends.
  std::string_view Rest(Upper);
  for (std::size_t Colon; (Colon = Rest.find(':')) != std::string_view::npos; Rest.remove_prefix(Colon + 1))
    Parts.push_back(Rest.substr(0, Colon));
  Parts.push_back(Rest);
  // "SUM16:LE" leaves the single part "SUM16", while "LE" alone is looked up as a name. The suffix
  // goes first so that the part counts below need not allow for it.
  LittleEndian = Parts.size() > 1 && Parts.back() == "LE";
  if (LittleEndian)
    Parts.pop_back();
  if (Parts.size() == 1) {
    // Zip's CRC-32 and the -crc line's CRC-32/BZIP2 both go by this name.
    if (Parts[0] == "CRC32")
      return MethodWord::TwoCrc32;
    return ParseNamed(std::string(Parts[0]), Method) ? MethodWord::Known : MethodWord::NoSuchMethod;
  }
  if (Parts[0] != "CRC")
    return MethodWord::NoSuchMethod;
  if (!ParseCustomCrc(Parts, Method))
    return MethodWord::BadCrc;
  return Method.Poly == 0 ? MethodWord::ZeroPolynomial : MethodWord::Known;
}

std::string SumMethodNames()
{
  std::string Names;
  for (const NamedCrc& Crc : Catalogue)
    if (!Crc.Alias)
      (Names += Crc.Name) += ", ";
  for (const NamedSum& Sum : Sums)
    (Names += Sum.Name) += ", ";
  return Names + "CRC:<width>:<poly>:<init>:<refin>:<refout>:<xorout>";
}

SumRegister::SumRegister(const SumMethod& Method) : Method(Method), Mask(WidthMask(Method.Width))
{
  if (Method.Kind != SumMethod::Family::Crc) {
    Register = 0;
    return;
  }
  // A reflected CRC is worked in a mirrored register, least significant
  // bit first, so that each step shifts right; the others shift left, the
  // byte entering at the register's top.
  const unsigned Top = Method.Width - 8;
  const std::uint32_t Poly = Method.RefIn ? Reflected(Method.Poly, Method.Width) : Method.Poly;
  const std::uint32_t High = std::uint32_t{1} << (Method.Width - 1);
  // Each entry is the register after that byte enters a register of 0. With $1021 unreflected at
  // width 16, byte 1 starts as $0100, reaches $8000 after seven shifts, and the eighth drops the
  // top bit and leaves $1021.
  for (std::uint32_t Byte = 0; Byte < 256; ++Byte) {
    std::uint32_t Value = Method.RefIn ? Byte : Byte << Top;
    for (int Bit = 0; Bit < 8; ++Bit)
      if (Method.RefIn)
        Value = (Value & 1) ? (Value >> 1) ^ Poly : Value >> 1;
      else
        Value = (Value & High) ? ((Value << 1) ^ Poly) & Mask : (Value << 1) & Mask;
    Table[Byte] = Value;
  }
  Slices[0] = Table;
  // Slices[K][Byte] is the register for Byte followed by K zero bytes, each slice being the one
  // before it moved on by one more. Step reads Table, so Table must be complete first.
  for (unsigned K = 1; K < Slices.size(); ++K)
    for (unsigned Byte = 0; Byte < 256; ++Byte)
      Slices[K][Byte] = Step(Slices[K - 1][Byte], 0);
  Register = Method.RefIn ? Reflected(Method.Init, Method.Width) : Method.Init;
}

// Starting from 0 instead of Init keeps Init from being counted twice when Append joins this
// register to an earlier one.
SumRegister SumRegister::Following(const SumMethod& Method)
{
  SumRegister Later(Method);
  Later.Register = 0;
  return Later;
}

// The byte leaving the register, low when reflected and high otherwise, is combined with Value to
// pick the table entry. At width 8 the shifted part is 0 and the table entry is the whole result.
std::uint32_t SumRegister::Step(std::uint32_t From, std::uint8_t Value) const
{
  if (Method.RefIn)
    return (From >> 8) ^ Table[(From ^ Value) & 0xFF];
  const unsigned Top = Method.Width - 8;
  return ((From << 8) & Mask) ^ Table[((From >> Top) ^ Value) & 0xFF];
}

void SumRegister::Update(const std::uint8_t* Data, std::size_t Bytes)
{
  switch (Method.Kind) {
  case SumMethod::Family::Crc:
    UpdateCrc(Data, Bytes);
    return;
  case SumMethod::Family::Xor:
    for (std::size_t I = 0; I < Bytes; ++I)
      Total ^= Data[I];
    return;
  // The plain, negated and inverted sums all add alike; they differ only in Value.
  default:
    for (std::size_t I = 0; I < Bytes; ++I)
      Total += Data[I];
    return;
  }
}

// Eight bytes a step: the register's bytes meet the first Width/8 of them
// (least significant first when reflected, most significant first else),
// and each of the eight bytes is carried over the bytes after it at once.
// One loop for each width and reflection, so that every choice is made
// before the loop.
template <bool Reflected, unsigned Width>
void SumRegister::UpdateCrcOf(const std::uint8_t* Data, std::size_t Bytes)
{
  const auto& S = Slices;
  std::uint32_t From = Register;
  for (; Bytes >= 8; Data += 8, Bytes -= 8) {
    // The first four bytes as one word, the register laid over them: in the
    // low bits when reflected (the first byte lowest), else in the high bits
    // (the first byte highest).
    std::uint32_t X;
    if constexpr (Reflected)
      X = From ^ (std::uint32_t{Data[0]} | std::uint32_t{Data[1]} << 8 | std::uint32_t{Data[2]} << 16 |
                  std::uint32_t{Data[3]} << 24);
    else
      X = (From << (32 - Width)) ^
          (std::uint32_t{Data[0]} << 24 | std::uint32_t{Data[1]} << 16 | std::uint32_t{Data[2]} << 8 | Data[3]);
    // B0 is the first byte in data order in both layouts, so the lookup below is the same for
    // both.
    const unsigned B0 = Reflected ? X & 0xFF : X >> 24;
    const unsigned B1 = Reflected ? (X >> 8) & 0xFF : (X >> 16) & 0xFF;
    const unsigned B2 = Reflected ? (X >> 16) & 0xFF : (X >> 8) & 0xFF;
    const unsigned B3 = Reflected ? X >> 24 : X & 0xFF;
    // Each byte uses the slice for the number of bytes after it: seven follow B0, hence S[7], and
    // none follow Data[7], hence S[0]. The CRC step is linear under xor, so the eight results
    // simply combine.
    From = S[7][B0] ^ S[6][B1] ^ S[5][B2] ^ S[4][B3] ^ S[3][Data[4]] ^ S[2][Data[5]] ^ S[1][Data[6]] ^ S[0][Data[7]];
  }
  Register = From;
  // The last 0 to 7 bytes go singly, from the register just stored.
  for (std::size_t I = 0; I < Bytes; ++I)
    Register = Step(Register, Data[I]);
}

void SumRegister::UpdateCrc(const std::uint8_t* Data, std::size_t Bytes)
{
  // Reflection adds 1 to the width, giving each pair its own case: 16 is unreflected and 17
  // reflected. Unreflected width 32 takes the default.
  switch (Method.Width + (Method.RefIn ? 1 : 0)) {
  case 8:
    return UpdateCrcOf<false, 8>(Data, Bytes);
  case 9:
    return UpdateCrcOf<true, 8>(Data, Bytes);
  case 16:
    return UpdateCrcOf<false, 16>(Data, Bytes);
  case 17:
    return UpdateCrcOf<true, 16>(Data, Bytes);
  case 33:
    return UpdateCrcOf<true, 32>(Data, Bytes);
  default:
    return UpdateCrcOf<false, 32>(Data, Bytes);
  }
}

// Row K holds, for each register bit, what that bit becomes after 2^K zero bytes. Row 0 comes from
// Step, and each later row applies the one before it twice. With 64 rows, any 64-bit byte count
// can be made up.
void SumRegister::MakeShifts()
{
  Shifts = std::make_unique<std::array<std::array<std::uint32_t, 32>, 64>>();
  auto& Powers = *Shifts;
  for (unsigned Bit = 0; Bit < Method.Width; ++Bit)
    Powers[0][Bit] = Step(std::uint32_t{1} << Bit, 0) ^ Step(0, 0);
  for (unsigned K = 1; K < Powers.size(); ++K)
    for (unsigned Bit = 0; Bit < Method.Width; ++Bit)
      Powers[K][Bit] = Shifted(K - 1, Shifted(K - 1, std::uint32_t{1} << Bit));
}

// By linearity the result is the xor of the entries for the bits set in From: 5 takes those of
// bits 0 and 2. Shifts must already exist.
std::uint32_t SumRegister::Shifted(unsigned K, std::uint32_t From) const
{
  std::uint32_t Sum = 0;
  for (unsigned Bit = 0; From != 0; ++Bit, From >>= 1)
    if (From & 1u)
      Sum ^= (*Shifts)[K][Bit];
  return Sum;
}

std::uint32_t SumRegister::CarriedOver(std::uint32_t From, std::uint64_t Bytes)
{
  if (!Shifts)
    MakeShifts();
  // The binary digits of Bytes choose the rows: 5 bytes use rows 0 and 2, for 1 and 4 zero bytes.
  // Their order does not matter, as all are powers of the same step.
  for (unsigned K = 0; Bytes != 0; ++K, Bytes >>= 1)
    if (Bytes & 1u)
      From = Shifted(K, From);
  return From;
}

// Later must use the same method and hold exactly the LaterBytes bytes that follow this
// register's. Only a CRC needs that length, since its result depends on position.
void SumRegister::Append(const SumRegister& Later, std::uint64_t LaterBytes)
{
  switch (Method.Kind) {
  case SumMethod::Family::Crc:
    // The register over A then B is A's carried over B's length, plus B's from 0.
    Register = CarriedOver(Register, LaterBytes) ^ Later.Register;
    return;
  case SumMethod::Family::Xor:
    Total ^= Later.Total;
    return;
  default:
    Total += Later.Total;
    return;
  }
}

void SumRegister::UpdateRun(std::uint8_t Value, std::uint64_t Bytes)
{
  if (Bytes == 0)
    return;
  if (Method.Kind == SumMethod::Family::Xor) {
    // Equal bytes cancel in pairs, so only an odd count leaves Value behind.
    Total ^= (Bytes & 1) != 0 ? Value : 0;
    return;
  }
  if (Method.Kind != SumMethod::Family::Crc) {
    Total += Bytes * Value;  // modulo 2^64, and so modulo 2^Width
    return;
  }
  // A register R carried over n bytes of Value becomes Shift^n R + Run(n),
  // Run(n) the register of those bytes from 0: both for n = 1, 2, 4 ... by
  // squaring, the steps' order no matter as every byte is the same.
  if (!Shifts)
    MakeShifts();
  std::uint32_t Run = Step(0, Value);
  // For 6 bytes, bit 0 is clear, bit 1 appends a run of 2 and bit 2 a run of 4.
  for (unsigned K = 0; Bytes != 0; ++K, Bytes >>= 1) {
    if (Bytes & 1u)
      Register = Shifted(K, Register) ^ Run;
    // Doubles the run: the first half carried over the second, plus the second half itself.
    Run = Shifted(K, Run) ^ Run;
  }
}

std::uint32_t SumRegister::Value() const
{
  const std::uint32_t Sum = static_cast<std::uint32_t>(Total) & Mask;
  switch (Method.Kind) {
  case SumMethod::Family::Crc:
    // The register is already mirrored when RefIn is set, so it is turned round only where RefOut
    // differs. XorOut comes after that.
    return ((Method.RefIn != Method.RefOut ? Reflected(Register, Method.Width) : Register) ^ Method.XorOut) & Mask;
  case SumMethod::Family::Negated:
    // At width 8 a sum of $01 gives $FF, which brings the total back to 0; the inverted form below
    // gives $FE.
    return (0u - Sum) & Mask;
  case SumMethod::Family::Inverted:
    return ~Sum & Mask;
  default:
    return Sum;
  }
}
