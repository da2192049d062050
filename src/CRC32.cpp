#include "CRC32.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Errors.h"
#include "files/InputFiles.h"
#include "files/Streams.h"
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

// Slice k advances a byte that stands k bytes before the end of an
// eight-byte group: slice k of i is slice k-1 of i carried over one more
// zero byte.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SliceTables MakeSlices()
{
  SliceTables Slices{};
  Slices[0] = MakeCRC32Table();
  for (int K = 1; K < 8; ++K)
    for (int I = 0; I < 256; ++I) {
      std::uint32_t Prev = Slices[K - 1][I];
      Slices[K][I] = (Prev << 8) ^ Slices[0][Prev >> 24];
    }
  return Slices;
}

constexpr SliceTables Slices = MakeSlices();

}  // namespace

const std::array<std::uint32_t, 256> CRC32Tbl = MakeCRC32Table();

std::uint32_t UpdateCRC32Bytewise(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Bytes)
{
  for (std::size_t I = 0; I < Bytes; ++I)
    CRC = (CRC << 8) ^ CRC32Tbl[(CRC >> 24) ^ Data[I]];
  return CRC;
}

std::uint32_t UpdateCRC32(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Bytes)
{
  while (Bytes >= 8) {
    const std::uint32_t High = CRC ^ ((std::uint32_t{Data[0]} << 24) | (std::uint32_t{Data[1]} << 16) |
                                      (std::uint32_t{Data[2]} << 8) | Data[3]);
    CRC = Slices[7][High >> 24] ^ Slices[6][(High >> 16) & 0xFF] ^ Slices[5][(High >> 8) & 0xFF] ^
          Slices[4][High & 0xFF] ^ Slices[3][Data[4]] ^ Slices[2][Data[5]] ^ Slices[1][Data[6]] ^ Slices[0][Data[7]];
    Data += 8;
    Bytes -= 8;
  }
  return UpdateCRC32Bytewise(CRC, Data, Bytes);
}

namespace {

// One zero byte carried through the CRC register, as a GF(2) matrix: column
// i is what the register bit i becomes. A register R carried over n bytes of
// a value v becomes Shift^n R + Run(n, v), Run(n, v) being the register of
// those n bytes from 0; both are worked for n = 1, 2, 4 ... by squaring, as
// zlib's crc32_combine does for the reflected CRC.
struct GF2Matrix {
  std::array<std::uint32_t, 32> Column{};

  std::uint32_t Times(std::uint32_t Vector) const
  {
    std::uint32_t Sum = 0;
    for (int Bit = 0; Vector != 0; ++Bit, Vector >>= 1)
      if (Vector & 1u)
        Sum ^= Column[Bit];
    return Sum;
  }
  GF2Matrix Squared() const
  {
    GF2Matrix Square;
    for (int Bit = 0; Bit < 32; ++Bit)
      Square.Column[Bit] = Times(Column[Bit]);
    return Square;
  }
};

// Shift^(2^k) for k = 0 to 63.
const std::array<GF2Matrix, 64>& ShiftPowers()
{
  static const std::array<GF2Matrix, 64> Powers = [] {
    std::array<GF2Matrix, 64> Table{};
    for (int Bit = 0; Bit < 32; ++Bit) {
      const std::uint32_t Register = 1u << Bit;
      Table[0].Column[Bit] = (Register << 8) ^ CRC32Tbl[Register >> 24];
    }
    for (std::size_t K = 1; K < Table.size(); ++K)
      Table[K] = Table[K - 1].Squared();
    return Table;
  }();
  return Powers;
}

}  // namespace

std::uint32_t ShiftCRC32(std::uint32_t CRC, std::uint64_t Bytes)
{
  const auto& Powers = ShiftPowers();
  for (std::size_t K = 0; Bytes != 0; ++K, Bytes >>= 1)
    if (Bytes & 1u)
      CRC = Powers[K].Times(CRC);
  return CRC;
}

std::uint32_t UpdateCRC32Run(std::uint32_t CRC, std::uint8_t Value, std::uint64_t Bytes)
{
  const auto& Powers = ShiftPowers();
  std::uint32_t Run = CRC32Tbl[Value];  // Run(1, Value)
  for (std::size_t K = 0; Bytes != 0; ++K, Bytes >>= 1) {
    if (Bytes & 1u)
      CRC = Powers[K].Times(CRC) ^ Run;
    Run = Powers[K].Times(Run) ^ Run;  // Run(2^(K+1)) = Shift^(2^K) Run(2^K) + Run(2^K)
  }
  return CRC;
}

namespace {

// The register over chunks [From, To) from Start: written chunks byte by
// byte, runs of unwritten chunks folded in at once.
std::uint32_t ChunksCRC32(const ImageStore& Image, std::size_t From, std::size_t To, std::uint32_t Start)
{
  std::uint32_t CRC = Start;
  std::uint64_t Unwritten = 0;  // bytes of fill not yet carried into the CRC
  for (std::size_t Index = From; Index < To; ++Index) {
    const std::uint8_t* Chunk = Image.Chunk(Index);
    if (Chunk == nullptr) {
      Unwritten += Image.ChunkSize(Index);
      continue;
    }
    CRC = UpdateCRC32Run(CRC, Image.Fill(), Unwritten);
    Unwritten = 0;
    CRC = UpdateCRC32(CRC, Chunk, Image.ChunkSize(Index));
  }
  return UpdateCRC32Run(CRC, Image.Fill(), Unwritten);
}

}  // namespace

const std::size_t ParallelCRCChunks = (std::size_t{4} << 20) / ImageStore::ChunkBytes;

std::uint32_t ImageCRC32(const ImageStore& Image, unsigned Threads)
{
  const std::size_t Chunks = Image.ChunkCount();
  std::size_t Written = 0;
  for (std::size_t Index = Image.NextWritten(0); Index < Chunks && Written < ParallelCRCChunks;
       Index = Image.NextWritten(Index + 1))
    ++Written;
  if (Threads <= 1 || Written < ParallelCRCChunks)
    return ChunksCRC32(Image, 0, Chunks, 0xFFFFFFFFu);
  // Each part's register from 0, then joined: the register over A then B is
  // A's carried over B's length, plus B's.
  std::vector<std::uint32_t> Parts(Threads);
  const auto PartStart = [&](unsigned Part) { return Chunks * Part / Threads; };
  if (!RunWorkers(Threads, [&](unsigned Part) {
        Parts[Part] = ChunksCRC32(Image, PartStart(Part), PartStart(Part + 1), Part == 0 ? 0xFFFFFFFFu : 0u);
      }))
    return ChunksCRC32(Image, 0, Chunks, 0xFFFFFFFFu);
  std::uint32_t CRC = Parts[0];
  const auto ByteAt = [&](std::size_t Chunk) { return std::min(Chunk << ImageStore::ChunkShift, Image.Size()); };
  for (unsigned Part = 1; Part < Threads; ++Part)
    CRC = ShiftCRC32(CRC, ByteAt(PartStart(Part + 1)) - ByteAt(PartStart(Part))) ^ Parts[Part];
  return CRC;
}

unsigned CalcCRC32(const Settings& Run)
{
  std::uint32_t CRC = 0xFFFFFFFFu;
  const WorkRules Rules = WorkRulesOf(Run);
  if (unsigned Error = CheckSumRanges(Rules.Sums))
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
  CRC = ImageCRC32(Image, WorkerCount());
  char Line[40];
  std::snprintf(Line, sizeof Line, "Address Map CRC32: 0x%8.8lX\n\n", static_cast<unsigned long>(CRC ^ 0xFFFFFFFFu));
  return TellConsole(ConsoleOut, Line);
}
