// Fuzzed images written by EmitImage under fuzzed settings, then read back
// record by record: every record has a valid count and checksum, reads back
// to the same bytes at the same address, and every block that is not erased
// is written exactly once. Written in place at the parts' places in a file,
// the text is the same to the byte (its length counted before it is made).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Errors.h"
#include "FuzzInput.h"
#include "RunSupport.h"
#include "Utils.h"
#include "output/ImageEmission.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  FuzzInput Input(Data, Size);
  ForgetRun();
  Settings Run = DefaultSettings();
  const std::uint8_t Flags = Input.Byte();
  Run.ForceS2 = Flags & 1;
  Run.OutputBanked = (Flags & 2) >> 1;
  Run.SRecBlockSize = static_cast<std::uint8_t>(8 + Input.Byte() % 244);
  Run.ErasedState = Input.Byte();
  Run.MapFillByte = Run.ErasedState;
  Run.MapStartAddr = Input.Word();
  const std::uint32_t Length = 1 + Input.Word() % 2048;
  if (Run.OutputBanked)
    Run.MapStartAddr %= 0x400000u - Length;
  else if (Run.MapStartAddr > 0xFFFFFFFFu - Length)
    Run.MapStartAddr = 0xFFFFFFFFu - Length;
  Run.MapEndAddr = Run.MapStartAddr + Length - 1;
  ApplyAddressRule(Run);

  ImageStore Image;
  FUZZ_CHECK(NewImage(Image, Run) == ErrNone);
  const std::string_view Bytes = Input.Rest();
  for (std::size_t I = 0; I < Image.Size() && !Bytes.empty(); ++I) {
    const auto Byte = static_cast<std::uint8_t>(Bytes[I % Bytes.size()]);
    FUZZ_CHECK(Image.Write(I, &Byte, 1));
  }

  char* Text = nullptr;
  std::size_t TextSize = 0;
  std::FILE* Out = open_memstream(&Text, &TextSize);
  FUZZ_CHECK(WriteOut(Image, Run, Out) == ErrNone);
  std::fclose(Out);
  const std::string Written(Text, TextSize);
  std::free(Text);

  std::FILE* Placed = std::tmpfile();
  FUZZ_CHECK(Placed != nullptr);
  const InPlaceResult InPlace = WriteImageInPlace(Image, EmitRulesOf(Run, nullptr), fileno(Placed), 0, 1);
  FUZZ_CHECK(InPlace.Outcome == InPlaceOutcome::Written);
  std::string Again(Written.size() + 1, '\0');
  std::rewind(Placed);
  FUZZ_CHECK(std::fread(Again.data(), 1, Again.size(), Placed) == Written.size());
  std::fclose(Placed);
  Again.resize(Written.size());
  FUZZ_CHECK(Again == Written);

  FUZZ_CHECK(Written.size() >= SRecTerminator.size());
  FUZZ_CHECK(Written.compare(Written.size() - SRecTerminator.size(), std::string::npos, SRecTerminator) == 0);
  std::vector<bool> Covered(Image.Size(), false);
  std::size_t Pos = 0;
  const std::size_t Body = Written.size() - SRecTerminator.size();
  while (Pos < Body) {
    const std::size_t End = Written.find("\r\n", Pos);
    FUZZ_CHECK(End != std::string::npos && End < Body);
    const std::string Line = Written.substr(Pos, End - Pos);
    Pos = End + 2;
    // Count and checksum: every byte from the count on sums to $FF.
    FUZZ_CHECK(Line.size() >= 4 && Line.size() % 2 == 0 && Line[0] == 'S');
    unsigned Sum = 0;
    for (std::size_t I = 2; I < Line.size(); I += 2)
      Sum += static_cast<unsigned>(std::stoul(Line.substr(I, 2), nullptr, 16));
    FUZZ_CHECK((Sum & 0xFF) == 0xFF);
    FUZZ_CHECK(std::stoul(Line.substr(2, 2), nullptr, 16) == (Line.size() - 4) / 2);

    SRecDataRec Rec{};
    FUZZ_CHECK(ConvertLinearSRec(Rec, Line) == ErrNone && Rec.RecType == RecTypeData);
    std::uint32_t Address = Rec.LoadAddr;
    if (Run.OutputBanked) {
      FUZZ_CHECK(Line[1] == '2');
      const std::uint32_t Window = Address & 0xFFFFu;
      FUZZ_CHECK(Window >= 0x8000u && Window <= 0xBFFFu);
      Address = (Address >> 16) * 0x4000u + (Window - 0x8000u);
    } else {
      const char Kind = Address >= 0x1000000u ? '3' : (Address >= 0x10000u || Run.ForceS2) ? '2' : '1';
      FUZZ_CHECK(Line[1] == Kind);
    }
    FUZZ_CHECK(Address >= Run.MapStartAddr &&
               std::uint64_t{Address} + Rec.NumBytes <= std::uint64_t{Run.MapEndAddr} + 1);
    const std::size_t Offset = Address - Run.MapStartAddr;
    for (std::size_t I = 0; I < Rec.NumBytes; ++I)
      FUZZ_CHECK(Image.At(Offset + I) == Rec.Data[I]);
    for (std::size_t I = 0; I < Rec.NumBytes; ++I) {
      FUZZ_CHECK(!Covered[Offset + I]);
      Covered[Offset + I] = true;
    }
  }
  // Bytes left out belong to erased blocks only.
  const std::size_t B = Run.SRecBlockSize;
  for (std::size_t Block = 0; Block < Image.Size(); Block += B) {
    const std::size_t N = std::min(B, Image.Size() - Block);
    bool Erased = true;
    for (std::size_t I = 0; I < N; ++I)
      Erased = Erased && Image.At(Block + I) == Run.ErasedState;
    for (std::size_t I = 0; I < N; ++I)
      FUZZ_CHECK(Covered[Block + I] == !Erased);
  }
  return 0;
}
