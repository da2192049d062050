// One token through the strict check and each reader, under fuzzed page
// settings. Neither may read beyond its token; what a reader accepts must fit
// the token, and a token the strict check passes is a whole record that the
// linear reader never finds short.
#include <algorithm>
#include <memory>
#include <string>

#include "Errors.h"
#include "FuzzInput.h"
#include "RunSupport.h"
#include "Utils.h"
#include "codec/FastHex.h"
#include "codec/StrictCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  FuzzInput Input(Data, Size);
  ForgetRun();
  Settings Run = DefaultSettings();
  Run.NumBanks = Input.Byte() % 32;
  Run.PPAGEBase = Input.Byte();
  // Up to three ranges of -win (or -lfp), each within one quarter.
  for (unsigned Ranges = Input.Byte() % 4; Ranges > 0; --Ranges) {
    const std::uint32_t Start = (std::uint32_t{Input.Byte()} << 8) | Input.Byte();
    const std::uint32_t End = std::max<std::uint32_t>(Start, (Start & 0xC000) | (std::uint32_t{Input.Byte()} << 6));
    Run.PageWindows.push_back(PageWindow{Start, std::min<std::uint32_t>(End, Start | 0x3FFF), Input.Byte()});
  }
  const std::string_view Rest = Input.Rest();
  // An exact-size copy, so that any read beyond the token is caught.
  std::unique_ptr<char[]> Token(new char[Rest.size() ? Rest.size() : 1]);
  std::copy(Rest.begin(), Rest.end(), Token.get());
  const std::string_view Text(Token.get(), Rest.size());

  const unsigned Strict = CheckStrictRecord(Text);
  FUZZ_CHECK(Strict == ErrNone || Strict == ErrMalformedRecord || Strict == ErrChecksum);
  if (Strict == ErrNone) {
    unsigned Sum = 0;
    for (std::size_t I = 2; I < Text.size(); I += 2)
      Sum += DecodeHexPair(Text.data() + I);
    FUZZ_CHECK(Text[0] == 'S' && Text.size() % 2 == 0 && (Sum & 0xFF) == 0xFF);
    FUZZ_CHECK(DecodeHexPair(Text.data() + 2) == (Text.size() - 4) / 2);
    SRecDataRec Rec{};
    FUZZ_CHECK(ConvertLinearSRec(Rec, Text) == ErrNone);
  }

  const BankRules Banks = BankRulesOf(Run);
  for (const bool Banked : {false, true}) {
    SRecDataRec Rec{};
    const unsigned Result = Banked ? ReadBankedSRec(Banks, Rec, Text) : ConvertLinearSRec(Rec, Text);
    FUZZ_CHECK(Result == ErrNone || Result == ErrShortRecord || (Result == ErrBankAddress && Banked));
    if (Result != ErrNone || Rec.RecType != RecTypeData)
      continue;
    // The check made from what the reader decoded is the whole check.
    FUZZ_CHECK(CheckReadRecord(Text, Rec) == Strict);
    const std::size_t AddrChars = Text[1] == '1' ? 4 : Text[1] == '2' ? 6 : 8;
    FUZZ_CHECK(Text.size() >= 4 + AddrChars + 2 * std::size_t{Rec.NumBytes});
    if (Banked) {
      FUZZ_CHECK(Text[1] == '1' || Text[1] == '2');
    }
    // The data bytes by the one-pair rule.
    const char* Cursor = Text.data() + 4 + AddrChars;
    for (unsigned I = 0; I < Rec.NumBytes; ++I) {
      std::uint8_t Byte;
      GetHexByte(&Byte, &Cursor);
      FUZZ_CHECK(Rec.Data[I] == Byte);
    }
  }
  return 0;
}
