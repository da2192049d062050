/*
 * Remembers, in chunks of 4096 names, the processor address that last named an image byte; a chunk
 * is made when such an address first reaches it, and a missing one reads as Paged.
 */
#include "load/ByteNames.h"

#include <algorithm>
#include <new>

std::uint32_t ByteNames::Of(std::size_t Offset) const
{
  const auto Found = Chunks.find(Offset >> ChunkShift);
  return Found == Chunks.end() ? Paged : Found->second[Offset & (ChunkBytes - 1)];
}

bool ByteNames::Name(std::size_t Offset, std::size_t Bytes, bool Unpaged, std::uint32_t First)
{
  if (!Unpaged && Chunks.empty())
    return true;
  while (Bytes != 0) {
    const std::size_t Within = Offset & (ChunkBytes - 1);
    const std::size_t Span = std::min(Bytes, ChunkBytes - Within);
    auto Found = Chunks.find(Offset >> ChunkShift);
    // A paged write makes no chunk, as a missing one already says Paged. Four bytes from $0FFE
    // take two rounds: two in chunk 0, two in chunk 1.
    if (Found == Chunks.end() && Unpaged) {
      std::unique_ptr<std::uint32_t[]> Names(new (std::nothrow) std::uint32_t[ChunkBytes]);
      if (!Names)
        return false;
      std::fill(Names.get(), Names.get() + ChunkBytes, Paged);
      Found = Chunks.emplace(Offset >> ChunkShift, std::move(Names)).first;
    }
    if (Found != Chunks.end())
      for (std::size_t I = 0; I < Span; ++I)
        Found->second[Within + I] = Unpaged ? First + static_cast<std::uint32_t>(I) : Paged;
    Offset += Span;
    First += static_cast<std::uint32_t>(Span);
    Bytes -= Span;
  }
  return true;
}
