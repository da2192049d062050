// The file address by which a banked file's latest record named each byte
// it wrote: a processor address (S1 records, S2 records of page $00), or a
// page and window address. The page settings may put two processor
// addresses, or a processor address and a page, on one image byte; a byte
// given another value under another name is then a page setting gone wrong,
// not a patch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

class ByteNames {
public:
  // What Of gives for a byte named by page and window address (or not
  // named by this file at all).
  static constexpr std::uint32_t Paged = ~std::uint32_t{0};

  // The processor address by which the latest record named image offset
  // Offset, or Paged.
  std::uint32_t Of(std::size_t Offset) const;

  // Bytes image offsets Offset on named by processor addresses from First
  // on (Unpaged), or by page. False when no memory can be had.
  [[nodiscard]] bool Name(std::size_t Offset, std::size_t Bytes, bool Unpaged, std::uint32_t First);

private:
  static constexpr unsigned ChunkShift = 12;
  static constexpr std::size_t ChunkBytes = std::size_t{1} << ChunkShift;

  // Only the chunks a processor address was written to have names: the
  // processor's 64 KB reach a few of the image's chunks.
  std::unordered_map<std::size_t, std::unique_ptr<std::uint32_t[]>> Chunks;
};
