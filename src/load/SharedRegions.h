// The second reading of a large file: every region that two pieces or more
// wrote is made again from the fill by reading the spans of every piece
// that touched it, in file order. That reading is itself spread over the
// threads: the spans, taken region by region, are cut into parts of
// about equal length, and each part reads its own in file order; a region
// whose spans fall into two parts or more is made by each part in a
// buffer of its own, with a note of which bytes it wrote, and the buffers are
// laid over each other in file order at the end. So an input whose records
// ascend is read again only where two pieces meet, and one that jumps
// about the map or writes the same places again and again is read twice,
// both times on every thread.
#pragma once

#include <vector>

#include "image/ImageStore.h"
#include "load/LoadPieces.h"
#include "load/TokenPlacement.h"
#include "platform/InputText.h"

// Makes the shared regions of Owners again, from the notes of Pieces, on
// Threads threads: 0, ErrOutOfMemory, or ErrOpenInput when the text cannot
// be read again. Changed is set when the second reading gave a byte of the
// file another value than the file wrote before it (a byte of an earlier
// file included): the file has something to tell.
[[nodiscard]] unsigned RemakeSharedRegions(ImageStore& Image, const TextSource& Text, const LoadRules& Rules,
                                           const std::vector<Piece>& Pieces, const RegionOwners& Owners,
                                           unsigned Threads, bool& Changed);
