// An ELF executable loaded into the image: each loadable segment with
// bytes in the file is one record, placed by the rules of the readers and
// the load as a record of the same address would be (codec/ElfFile finds
// the segments).
#pragma once

#include "image/ImageStore.h"
#include "load/FileLoad.h"
#include "load/TokenPlacement.h"
#include "load/TokenReader.h"
#include "platform/InputText.h"

// The segments of the ELF file Text placed in Image as the latest file of
// Files: 0, ErrBadElf, ErrOpenInput, ErrOutOfMemory, or the code of the
// refused segment (ErrBankAddress, ErrNotInMap, ErrOverwrite), with the
// reason recorded; Report gets what the lines after the file need.
[[nodiscard]] unsigned LoadElf(ImageStore& Image, const TextSource& Text, const LoadRules& Rules, FileReport& Report,
                               ImageFiles& Files);
