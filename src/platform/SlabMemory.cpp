#include "platform/SlabMemory.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Slabs of whole large pages are mapped on their own, on Linux.
bool Aligned(std::size_t Bytes)
{
#ifdef __linux__
  return Bytes != 0 && Bytes % LargePageBytes == 0;
#else
  (void)Bytes;
  return false;
#endif
}

}  // namespace

std::uint8_t* AllocateSlab(std::size_t Bytes, bool LargePages)
{
  if (!Aligned(Bytes))
    return new (std::nothrow) std::uint8_t[Bytes];
#ifdef __linux__
  // A mapping larger by one large page, cut to the boundary inside it.
  const std::size_t Mapped = Bytes + LargePageBytes;
  void* Area = ::mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Area == MAP_FAILED)
    return nullptr;
  auto* Start = static_cast<std::uint8_t*>(Area);
  const std::size_t Lead = (LargePageBytes - reinterpret_cast<std::uintptr_t>(Start) % LargePageBytes) % LargePageBytes;
  if (Lead != 0)
    ::munmap(Start, Lead);
  ::munmap(Start + Lead + Bytes, LargePageBytes - Lead);
  // Only a hint: without large pages the slab is still aligned.
  if (LargePages)
    (void)::madvise(Start + Lead, Bytes, MADV_HUGEPAGE);
  return Start + Lead;
#else
  (void)LargePages;
  return nullptr;
#endif
}

void FreeSlab(std::uint8_t* Slab, std::size_t Bytes)
{
  if (Slab == nullptr)
    return;
  if (!Aligned(Bytes)) {
    delete[] Slab;
    return;
  }
#ifdef __linux__
  ::munmap(Slab, Bytes);
#endif
}
