#include "CRC32.h"

#include <cstdio>

#include "Errors.h"
#include "files/InputFiles.h"
#include "files/Streams.h"
#include "image/ImageSums.h"
#include "operations/RunRules.h"
#include "platform/Workers.h"

namespace {

// Entry i is the remainder of i * 2^24 divided by the polynomial: eight
// steps, each shifting left by one bit and, when a 1 bit drops out of the
// top, folding the polynomial back in.
constexpr std::array<std::uint32_t, 256> MakeCRC32Table()
{
  std::array<std::uint32_t, 256> Table{};
  for (std::uint32_t I = 0; I < 256; ++I) {
    std::uint32_t Value = I << 24;
    for (int Step = 0; Step < 8; ++Step)
      Value = (Value & 0x80000000u) ? (Value << 1) ^ 0x04C11DB7u : Value << 1;
    Table[I] = Value;
  }
  return Table;
}

}  // namespace

const std::array<std::uint32_t, 256> CRC32Tbl = MakeCRC32Table();

SumMethod MapCrcMethod()
{
  // The catalogue's entry, so that the parameters are written down once.
  static const SumMethod Method = [] {
    SumMethod Named;
    bool LittleEndian = false;
    (void)ParseSumMethod("CRC-32/BZIP2", Named, LittleEndian);
    return Named;
  }();
  return Method;
}

std::uint32_t ImageCRC32(const ImageStore& Image, unsigned Threads)
{
  if (Image.Size() == 0)
    return MapCrcMethod().Init ^ MapCrcMethod().XorOut;
  return ImageSum(Image, MapCrcMethod(), 0, Image.Size() - 1, Threads);
}

unsigned CalcCRC32(const Settings& Run)
{
  const WorkRules Rules = WorkRulesOf(Run);
  if (unsigned Error = CheckSumRanges(Rules.Sums))
    return Error;
  if (unsigned Error = CheckExcludeRanges(Run.Excludes, Run.MapStartAddr, Run.MapEndAddr))
    return Error;
  InputFiles Inputs;
  if (unsigned Error = Inputs.Open(Run.InFileNameP, Run.AddFileNames))
    return Error;
  ImageStore Image;
  const WorkersEndFirst Workers;
  ImageLoad Loaded;
  // The line covers the values -sum places.
  if (unsigned Error = LoadInputWithSums(Image, Rules, Inputs, Loaded))
    return Error;
  const std::uint32_t CRC = ImageCRC32(Image, WorkerCount());
  char Line[40];
  std::snprintf(Line, sizeof Line, "Address Map CRC32: 0x%8.8lX\n\n", static_cast<unsigned long>(CRC));
  return TellConsole(ConsoleOut, Line);
}
