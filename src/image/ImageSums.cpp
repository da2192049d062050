#include "image/ImageSums.h"

#include <algorithm>
#include <vector>

#include "platform/Workers.h"

const std::size_t ParallelSumChunks = (std::size_t{4} << 20) / ImageStore::ChunkBytes;

namespace {

// Takes image offsets First to Last (both included) into Sum: the bytes of
// written chunks as they are, the runs of fill between them at once.
void SumRange(SumRegister& Sum, const ImageStore& Image, std::size_t First, std::size_t Last)
{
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
}

// Whether the range holds enough written chunks to be worth the threads.
bool WorthThreads(const ImageStore& Image, std::size_t First, std::size_t Last)
{
  std::size_t Written = 0;
  const std::size_t LastChunk = Last >> ImageStore::ChunkShift;
  for (std::size_t Index = Image.NextWritten(First >> ImageStore::ChunkShift);
       Index <= LastChunk && Index < Image.ChunkCount() && Written < ParallelSumChunks;
       Index = Image.NextWritten(Index + 1))
    ++Written;
  return Written >= ParallelSumChunks;
}

}  // namespace

std::uint32_t ImageSum(const ImageStore& Image, const SumMethod& Method, std::size_t First, std::size_t Last,
                       unsigned Threads)
{
  SumRegister Sum(Method);
  if (Threads <= 1 || !WorthThreads(Image, First, Last)) {
    SumRange(Sum, Image, First, Last);
    return Sum.Value();
  }
  // One part a thread, each from a chunk's start; the parts after the first
  // from 0, joined on in order.
  const std::size_t Bytes = Last - First + 1;
  const auto PartStart = [&](unsigned Part) {
    const std::size_t At = First + Bytes / Threads * Part;
    return Part == 0 ? First : std::max(First, At >> ImageStore::ChunkShift << ImageStore::ChunkShift);
  };
  std::vector<SumRegister> Parts;
  Parts.reserve(Threads);
  Parts.push_back(SumRegister(Method));
  for (unsigned Part = 1; Part < Threads; ++Part)
    Parts.push_back(SumRegister::Following(Method));
  const bool Ran = RunWorkers(Threads, [&](unsigned Part) {
    const std::size_t From = PartStart(Part);
    const std::size_t To = Part + 1 == Threads ? Last + 1 : PartStart(Part + 1);
    if (From < To)
      SumRange(Parts[Part], Image, From, To - 1);
  });
  if (!Ran) {
    SumRange(Sum, Image, First, Last);
    return Sum.Value();
  }
  for (unsigned Part = 1; Part < Threads; ++Part) {
    const std::size_t To = Part + 1 == Threads ? Last + 1 : PartStart(Part + 1);
    Parts[0].Append(Parts[Part], To - std::min(To, PartStart(Part)));
  }
  return Parts[0].Value();
}
