#include "CRC32.h"

#include <cstdio>

#include "Errors.h"
#include "FlashImage.h"
#include "Globals.h"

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
          Slices[4][High & 0xFF] ^ Slices[3][Data[4]] ^ Slices[2][Data[5]] ^ Slices[1][Data[6]] ^
          Slices[0][Data[7]];
    Data += 8;
    Bytes -= 8;
  }
  return UpdateCRC32Bytewise(CRC, Data, Bytes);
}

unsigned CalcCRC32()
{
  std::uint32_t CRC = 0xFFFFFFFFu;
  if (unsigned Error = OpenInputFile(InFileNameP, SRecInFile))
    return Error;
  FlashImage Image;
  if (unsigned Error = LoadNewImage(Image, SRecInFile, InputBanked != 0, false))
    return Error;
  CRC = UpdateCRC32(CRC, Image.Data(), Image.Size());
  std::printf("Address Map CRC32: 0x%8.8lX\n\n", static_cast<unsigned long>(CRC ^ 0xFFFFFFFFu));
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return ErrWriteOutput;
  return ErrNone;
}
