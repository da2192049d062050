// The page map of a loaded image (-info): where the map lies, which page
// each quarter of the processor's 64 KB goes to (banked input), and which
// 16 KB blocks of the image hold written bytes, a cell a KB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "Utils.h"
#include "image/ImageStore.h"

// What the summary speaks of besides the image.
struct InfoRules {
  std::uint32_t MapStart;
  std::uint32_t MapEnd;
  bool Banked;                  // banked input: pages and the processor's quarters are shown
  BankRules Banks;              // the pages of banked input
  std::uint64_t PlacedRecords;  // data records that wrote at least one byte
};

// The most block lines the summary shows.
inline constexpr unsigned MaxInfoBlocks = 64;

// The summary's text, each line ending in a line break: the layout (the
// map line and, for banked input, the quarters' lines), shown before the
// files load; the block lines and the Written line, after.
std::string ImageLayoutText(const InfoRules& Rules, std::size_t ImageSize);
std::string ImageBlocksText(const ImageStore& Image, const InfoRules& Rules);
