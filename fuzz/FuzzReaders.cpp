// One token through each reader, under fuzzed page settings. A reader must
// never read beyond its token, and what it accepts must fit the token.
#include <memory>
#include <string>

#include "Errors.h"
#include "FuzzInput.h"
#include "Globals.h"
#include "Utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  FuzzInput Input(Data, Size);
  ResetSettings();
  NumBanks = Input.Byte() % 32;
  PPAGEBase = Input.Byte();
  const std::string_view Rest = Input.Rest();
  // An exact-size copy, so that any read beyond the token is caught.
  std::unique_ptr<char[]> Token(new char[Rest.size() ? Rest.size() : 1]);
  std::copy(Rest.begin(), Rest.end(), Token.get());
  const std::string_view Text(Token.get(), Rest.size());

  for (SRecReader Reader : {ConvertLinearSRec, ConvertBankedSRec}) {
    SRecDataRec Rec{};
    const unsigned Result = Reader(Rec, Text);
    FUZZ_CHECK(Result == ErrNone || Result == ErrShortRecord || (Result == ErrBankAddress && Reader == ConvertBankedSRec));
    if (Result != ErrNone || Rec.RecType != RecTypeData)
      continue;
    const std::size_t AddrChars = Text[1] == '1' ? 4 : Text[1] == '2' ? 6 : 8;
    FUZZ_CHECK(Text.size() >= 4 + AddrChars + 2 * std::size_t{Rec.NumBytes});
    if (Reader == ConvertBankedSRec) {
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
