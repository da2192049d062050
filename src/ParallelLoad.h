// Loading a whole input file, cut into pieces at white space and read on
// several threads, with exactly the result of reading it token by token in
// file order: the first refused token in file order is the one echoed and
// reported, and where records overlap the later one wins.
#pragma once

#include <cstddef>
#include <string_view>

#include "ImageStore.h"
#include "InputText.h"
#include "TokenPlacement.h"
#include "TokenScanner.h"

// Files from this size on are read in pieces when the machine has cores to spare.
inline constexpr std::size_t ParallelLoadBytes = std::size_t{4} << 20;

// The tokens of Scanner placed in Image one after the other, on this
// thread: 0, ErrOpenInput when the text cannot be read, ErrOutOfMemory
// (also when the scanner has no buffers), or the code of the refused token,
// echoed when the rules say so.
[[nodiscard]] unsigned LoadTokens(FlashImage& Image, TokenScanner& Scanner, const LoadRules& Rules);

// The load of Text into Image on Pieces threads (1 reads it on this thread
// alone): 0, ErrOpenInput when the text cannot be read, or the code of the
// first refused token in file order, which is echoed when the rules say so.
[[nodiscard]] unsigned LoadSource(FlashImage& Image, const TextSource& Text, const LoadRules& Rules, unsigned Pieces);

// The same for text in memory.
[[nodiscard]] unsigned LoadText(FlashImage& Image, std::string_view Text, const LoadRules& Rules, unsigned Pieces);
