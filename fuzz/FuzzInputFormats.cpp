// Arbitrary bytes read as an ELF file (after "\x7FELF") and as an Intel HEX
// file (after ":"), through LoadImage under fuzzed settings: no crash, no
// read outside the file (the sanitizers watch the buffer), memory bounded
// by the file, only the codes such a load can give. The Intel HEX text
// read in pieces on several threads gives the same code and image.
#include <cstdio>
#include <cstring>
#include <string>

#include "Errors.h"
#include "FuzzInput.h"
#include "FuzzMap.h"
#include "RunSupport.h"
#include "load/ParallelLoad.h"
#include "messages/Diagnostics.h"

namespace {

bool SameImages(const ImageStore& A, const ImageStore& B)
{
  for (std::size_t Index = 0; Index < A.ChunkCount(); ++Index) {
    const std::size_t Base = Index << ImageStore::ChunkShift;
    if (std::memcmp(A.View(Base, A.ChunkSize(Index), nullptr), B.View(Base, A.ChunkSize(Index), nullptr),
                    A.ChunkSize(Index)) != 0)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  static std::FILE* Quiet = std::freopen("/dev/null", "w", stdout);  // the echo of refused tokens
  (void)Quiet;
  FuzzInput Input(Data, Size);
  std::uint8_t Flags = 0;
  Settings Run = FuzzedMap(Input, Flags);
  Run.MapFillByte = Input.Byte();
  Run.StrictOpt = (Flags & 16) != 0;
  Run.CropOpt = (Flags & 8) != 0;
  const Addressing How = (Flags & 4) ? Addressing::Banked : Addressing::Linear;
  const bool Elf = (Flags & 2) != 0;
  const unsigned Pieces = 1u + (Flags >> 5);
  const std::string Text = (Elf ? std::string("\x7F"
                                              "ELF")
                                : std::string(":")) +
                           std::string(Input.Rest());
  if (Run.MapSize == 0 || Run.MapSize > 0x100000u)
    return 0;

  ImageStore Image;
  if (NewImage(Image, Run) != ErrNone)
    return 0;
  std::FILE* In = fmemopen(const_cast<char*>(Text.data()), Text.size(), "rb");
  const unsigned Result = LoadStream(Image, Run, In, How, true);
  std::fclose(In);
  const bool Refused = Result == ErrNotInMap || Result == ErrBankAddress || Result == ErrNoSRecords ||
                       (Result == ErrOverwrite && (Run.StrictOpt || How == Addressing::Banked));
  if (Elf) {
    FUZZ_CHECK(Result == ErrNone || Refused || Result == ErrBadElf);
    return 0;
  }
  FUZZ_CHECK(Result == ErrNone || Refused || Result == ErrShortRecord ||
             (Run.StrictOpt && Result >= ErrMalformedRecord && Result <= ErrNoTermination));
  ImageStore Split;
  FUZZ_CHECK(NewImage(Split, Run) == ErrNone);
  // The pieces' load ends before the file's last test: no records at all.
  FUZZ_CHECK(LoadTextInPieces(Split, Text, LoadRulesOf(Run, How, true), Pieces) ==
             (Result == ErrNoSRecords ? ErrNone : Result));
  if (Result == ErrNone || Result == ErrNoSRecords)
    FUZZ_CHECK(SameImages(Image, Split));
  return 0;
}
