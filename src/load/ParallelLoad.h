// Loading a whole input file, cut into pieces at white space and read on
// several threads, with exactly the result of reading it token by token in
// file order: where records overlap the later one wins (LoadPieces.h says
// how the pieces divide the image between them, SharedRegions how the regions they both write
// are made again). A file with anything to tell (a refusal, a warning,
// data left out) is loaded again token by token, which finds the first
// such place in file order.
#pragma once

#include <cstddef>
#include <string_view>

#include "codec/TokenScanner.h"
#include "image/ImageStore.h"
#include "load/FileLoad.h"
#include "load/TokenPlacement.h"
#include "platform/InputText.h"

// Files from this size on are read in pieces (one a thread), and first read
// without lines or notes, also on one thread.
inline constexpr std::size_t ParallelLoadBytes = std::size_t{4} << 20;

// The load of Text into Image, as the latest file of Files, in Pieces
// pieces on the pool's threads (1: a first reading on this thread alone; 0:
// token by token at once): what LoadTokens returns.
[[nodiscard]] unsigned LoadSource(ImageStore& Image, const TextSource& Text, const LoadRules& Rules, unsigned Pieces,
                                  FileReport& Report, ImageFiles& Files);
