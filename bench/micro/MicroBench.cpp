// Micro-benchmarks of the hot paths: the hex decoder, the record writer, the
// erased-block scan and the CRC (one byte a step against eight).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "CRC32.h"
#include "Errors.h"
#include "RunSupport.h"
#include "Utils.h"

namespace {

// The generator starts from the fixed seed 1, so the same size gives the same bytes in every run
// and timings stay comparable.
std::vector<std::uint8_t> RandomBytes(std::size_t Size)
{
  std::mt19937 Random(1);
  std::vector<std::uint8_t> Bytes(Size);
  for (auto& Byte : Bytes)
    Byte = static_cast<std::uint8_t>(Random());
  return Bytes;
}

void DecodeS3Record(benchmark::State& State)
{
  const std::vector<std::uint8_t> Data = RandomBytes(32);
  char Line[MaxRecordChars];
  // Address 0x1000000 is the lowest that needs an S3 record. Taking 2 off the end drops the line's
  // CR LF, leaving the bare token that the reader expects.
  const std::string Token(Line, FormatLinearSRec(Line, 0x1000000, 32, Data.data(), false) - 2);
  SRecDataRec Rec{};
  for (auto _ : State) {
    benchmark::DoNotOptimize(ConvertLinearSRec(Rec, Token));
    // Using the last decoded byte keeps the compiler from treating the stored data as unneeded.
    benchmark::DoNotOptimize(Rec.Data[31]);
  }
  // The rate counts text characters, not data: 2 for the type, 2 count, 8 address, 64 data and 2
  // checksum make 78.
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Token.size()));
}
BENCHMARK(DecodeS3Record);

void FormatS3Record(benchmark::State& State)
{
  const std::vector<std::uint8_t> Data = RandomBytes(32);
  char Line[MaxRecordChars];
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatLinearSRec(Line, 0x1000000, 32, Data.data(), false));
    benchmark::ClobberMemory();
  }
  // Here the rate counts the 32 data bytes, so it can't be set directly against the decoder's.
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * 32));
}
BENCHMARK(FormatS3Record);

// EmitImage over an image of erased bytes: the scan alone, since no block is written.
void ErasedBlockScan(benchmark::State& State)
{
  ForgetRun();
  Settings Run = DefaultSettings();
  Run.MapStartAddr = 0;
  // The end address is inclusive, hence the 1 taken off for a 64 MiB map.
  Run.MapEndAddr = (64u << 20) - 1;
  ApplyAddressRule(Run);
  ImageStore Image;
  if (NewImage(Image, Run) != ErrNone) {
    State.SkipWithError("no memory for the image");
    return;
  }
  for (auto _ : State) {
    // Each pass writes to a fresh file, whose creation and closing are timed too.
    std::FILE* Out = std::tmpfile();
    benchmark::DoNotOptimize(WriteOut(Image, Run, Out));
    std::fclose(Out);
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Image.Size()));
}
BENCHMARK(ErasedBlockScan)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& CRCImage()
{
  // Built once, on the first call, and shared; callers fetch it before their loops, so filling it
  // is not timed.
  static const std::vector<std::uint8_t> Image = RandomBytes(64u << 20);
  return Image;
}

// The -crc line's CRC (CRC-32/BZIP2) and zip's (CRC-32/ISO-HDLC, reflected)
// through the -sum engine, eight bytes a step.
void CRC32OfTheMap(benchmark::State& State)
{
  const auto& Image = CRCImage();
  for (auto _ : State) {
    // A new register per pass restarts the sum from its initial value.
    SumRegister CRC(MapCrcMethod());
    CRC.Update(Image.data(), Image.size());
    benchmark::DoNotOptimize(CRC.Value());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Image.size()));
}
BENCHMARK(CRC32OfTheMap)->Unit(benchmark::kMillisecond);

void CRC32Reflected(benchmark::State& State)
{
  const auto& Image = CRCImage();
  SumMethod Method;
  bool LittleEndian = false;
  (void)ParseSumMethod("CRC-32", Method, LittleEndian);
  for (auto _ : State) {
    SumRegister CRC(Method);
    CRC.Update(Image.data(), Image.size());
    benchmark::DoNotOptimize(CRC.Value());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Image.size()));
}
BENCHMARK(CRC32Reflected)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
