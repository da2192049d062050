// The paged flash as the processor and the image see it. The processor
// addresses 64 KB: the low fixed page at $4000-$7FFF, the window at
// $8000-$BFFF showing the page that PPAGE selects, and the high fixed page at
// $C000-$FFFF. The image and linear files use linear paged addresses:
// page * $4000 + the offset within the page.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t PageBytes = 0x4000;
inline constexpr unsigned PageShift = 14;
inline constexpr std::uint32_t PageOffsetMask = PageBytes - 1;

// The processor's three 16 KB windows, and the end of its address space.
inline constexpr std::uint32_t LowFixedStart = 0x4000;
inline constexpr std::uint32_t WindowStart = 0x8000;
inline constexpr std::uint32_t WindowEnd = WindowStart + PageBytes - 1;  // $BFFF
inline constexpr std::uint32_t HighFixedStart = 0xC000;
inline constexpr std::uint32_t ProcessorSpaceBytes = 0x10000;

// Banked records hold 8 bits of page: pages $00-$FF, linear $0-$3FFFFF.
inline constexpr std::uint32_t MaxPage = 0xFF;
inline constexpr std::uint32_t BankedSpaceEnd = (MaxPage + 1) * PageBytes - 1;

// The last page whose addresses a 32-bit image address holds.
inline constexpr std::uint32_t MaxImagePage = 0xFFFFFFFFu >> PageShift;  // $3FFFF

// The first linear address of a page, modulo 2^32.
constexpr std::uint32_t PageStart(std::uint32_t Page)
{
  return Page * PageBytes;
}

// The linear address that window address A shows when page Page is selected.
constexpr std::uint32_t WindowPlace(std::uint32_t Page, std::uint32_t A)
{
  return PageStart(Page) + (A - WindowStart);
}

// The page that holds a linear address.
constexpr std::uint32_t PageOf(std::uint32_t LinearAddr)
{
  return LinearAddr >> PageShift;
}

// Where a linear address shows in the window when its page is selected.
constexpr std::uint32_t WindowAddrOf(std::uint32_t LinearAddr)
{
  return (LinearAddr & PageOffsetMask) + WindowStart;
}

constexpr bool InWindow(std::uint32_t ProcessorAddr)
{
  return ProcessorAddr >= WindowStart && ProcessorAddr <= WindowEnd;
}
