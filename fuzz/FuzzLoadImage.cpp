// A whole stream through LoadImage with either reader under fuzzed settings:
// no crash, no out-of-bounds write, only the codes a load can give, and an
// accepted data record always lands inside the image. The same text read in
// pieces on several threads gives the same code and the same image.
#include <cstdio>
#include <cstring>
#include <string>

#include "Errors.h"
#include "FuzzInput.h"
#include "FuzzMap.h"
#include "RunSupport.h"
#include "load/ParallelLoad.h"
#include "messages/Diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  static std::FILE* Quiet = std::freopen("/dev/null", "w", stdout);  // the echo of refused tokens
  (void)Quiet;  // the warnings go to standard error, which run_fuzz.sh closes (-close_fd_mask=2)
  FuzzInput Input(Data, Size);
  std::uint8_t Flags = 0;
  Settings Run = FuzzedMap(Input, Flags);
  Run.LoadOffset = (Flags & 2) ? Input.Word() : 0;
  Run.MapFillByte = Input.Byte();
  const Addressing How = (Flags & 4) ? Addressing::Banked : Addressing::Linear;
  Run.StrictOpt = (Flags & 16) != 0;
  const unsigned Pieces = 1u + (Flags >> 5);
  const std::string Text(Input.Rest());
  // ELF files have a target of their own (FuzzInputFormats): they are not text to read in pieces.
  if (Text.compare(0, 4,
                   "\x7F"
                   "ELF") == 0)
    return 0;

  ImageStore Image;
  if (Run.MapSize == 0 || Run.MapSize > 0x100000u || NewImage(Image, Run) != ErrNone)
    return 0;
  std::FILE* In = fmemopen(const_cast<char*>(Text.data()), Text.size() + 1, "rb");
  const unsigned Result = LoadStream(Image, Run, In, How, (Flags & 8) != 0);
  std::fclose(In);
  FUZZ_CHECK(Result == ErrNone || Result == ErrNotInMap || Result == ErrShortRecord || Result == ErrBankAddress ||
             Result == ErrNoSRecords || (Run.StrictOpt && Result >= ErrMalformedRecord && Result <= ErrNoTermination) ||
             // Under -strict a changed byte; in banked input also one named two ways.
             (Result == ErrOverwrite && (Run.StrictOpt || How == Addressing::Banked)));
  FUZZ_CHECK(Result != ErrBankAddress || How == Addressing::Banked);

  // The stream held the text and its terminating NUL.
  ImageStore Split;
  FUZZ_CHECK(NewImage(Split, Run) == ErrNone);
  const std::string WithNul(Text.data(), Text.size() + 1);
  // The pieces' load ends before the file's last test: no S-records at all.
  FUZZ_CHECK(LoadTextInPieces(Split, WithNul, LoadRulesOf(Run, How, (Flags & 8) != 0), Pieces) ==
             (Result == ErrNoSRecords ? ErrNone : Result));
  if (Result == ErrNone || Result == ErrNoSRecords)
    for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index) {
      const std::size_t Base = Index << ImageStore::ChunkShift;
      FUZZ_CHECK(std::memcmp(Split.View(Base, Image.ChunkSize(Index), nullptr),
                             Image.View(Base, Image.ChunkSize(Index), nullptr), Image.ChunkSize(Index)) == 0);
    }
  return 0;
}
