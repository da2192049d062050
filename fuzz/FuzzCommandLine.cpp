// Fuzzed command lines (words split at NUL bytes) through the word loop: only
// the command line's own codes, and an accepted line leaves a map that does
// not wrap and a block size of 8 to 251.
#include <string>
#include <vector>

#include "Errors.h"
#include "FuzzInput.h"
#include "RunSupport.h"
#include "settings/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  std::vector<std::string> Words{"Tovamar"};
  std::size_t Start = 0;
  for (std::size_t I = 0; I <= Text.size() && Words.size() < 40; ++I)
    if (I == Text.size() || Text[I] == '\0') {
      Words.push_back(Text.substr(Start, I - Start));
      Start = I + 1;
    }
  std::vector<const char*> Argv;
  for (const std::string& Word : Words)
    Argv.push_back(Word.c_str());

  ForgetRun();
  Settings Run = DefaultSettings();
  ParsedCommandLine Parsed;
  const unsigned Result = ParseCommandLine(static_cast<int>(Argv.size()), Argv.data(), Run, Parsed);
  FUZZ_CHECK((Result >= 1 && Result <= 5) || (Result >= 11 && Result <= 22) || (Result >= 25 && Result <= 27) ||
             Result == ErrUnknownOption || Result == ErrLoFixedPage || Result == ErrWindowRange ||
             Result == ErrWindowPage || Result == ErrOutputOffset || Result == ErrSumMethod ||
             Result == ErrSumAddress || Result == ErrExcludeRange || Result == ErrHeaderText ||
             Result == ErrStartAddress || Result == ErrNone);
  FUZZ_CHECK((Result == ErrUnknownOption) == (Parsed.UnknownWord != nullptr));
  if (Result == ErrNone && Parsed.Outcome == ParseOutcome::Run) {
    FUZZ_CHECK(Run.SRecBlockSize >= 8 && Run.SRecBlockSize <= 251);
    FUZZ_CHECK(Run.MapEndAddr == Run.MapStartAddr + Run.MapSize - 1u);
    FUZZ_CHECK(Run.MapSize == 0 || Run.MapEndAddr >= Run.MapStartAddr);
  }
  ForgetRun();
  return 0;
}
