#include "image/ImageSums.h"

#include <algorithm>

std::uint32_t ImageSum(const ImageStore& Image, const SumMethod& Method, std::size_t First, std::size_t Last)
{
  SumRegister Sum(Method);
  std::uint64_t Fill = 0;  // bytes of fill not yet carried into the sum
  for (std::size_t Offset = First; Offset <= Last;) {
    const std::size_t Index = Offset >> ImageStore::ChunkShift;
    const std::size_t ChunkStart = Index << ImageStore::ChunkShift;
    const std::size_t End = std::min(ChunkStart + Image.ChunkSize(Index) - 1, Last);
    const std::uint8_t* Chunk = Image.Chunk(Index);
    if (Chunk == nullptr) {
      // On to the next written chunk, or past the range.
      const std::size_t Next = Image.NextWritten(Index + 1);
      const std::size_t Until =
          Next >= Image.ChunkCount() ? Last : std::min((Next << ImageStore::ChunkShift) - 1, Last);
      Fill += Until - Offset + 1;
      if (Until == Last)
        break;
      Offset = Until + 1;
      continue;
    }
    Sum.UpdateRun(Image.Fill(), Fill);
    Fill = 0;
    Sum.Update(Chunk + (Offset - ChunkStart), End - Offset + 1);
    if (End == Last)
      break;
    Offset = End + 1;
  }
  Sum.UpdateRun(Image.Fill(), Fill);
  return Sum.Value();
}
