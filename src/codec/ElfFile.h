// The ELF codec: the loadable segments of an ELF executable, read from its
// file header and program-header table. Class 32 or 64, either byte order,
// any machine; sections, symbols and debugging information are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/InputText.h"

// True for the first bytes of an ELF file: $7F "ELF".
inline bool IsElfStart(const char* Bytes, std::size_t Count)
{
  return Count >= 4 && Bytes[0] == '\x7F' && Bytes[1] == 'E' && Bytes[2] == 'L' && Bytes[3] == 'F';
}

// One loadable segment (PT_LOAD) with bytes in the file.
struct ElfSegment {
  std::uint32_t Index;    // the program header's index, from 0
  std::uint64_t Offset;   // p_offset: where its bytes stand in the file
  std::uint32_t Address;  // p_paddr, or p_vaddr where every PT_LOAD's p_paddr is 0
  std::uint64_t Bytes;    // p_filesz, not 0
};

// The segments of the ELF file Text, in program-header order: 0, or
// ErrBadElf with Reason saying what is wrong (a header or table that does
// not fit the file, program headers too small, e_phnum $FFFF, an unknown
// class or byte order, a segment's bytes outside the file, p_filesz above
// p_memsz, bytes past $FFFFFFFF), or ErrOpenInput when Text cannot be
// read. No segment with bytes is no fault here: Segments stays empty.
[[nodiscard]] unsigned ReadElfSegments(const TextSource& Text, std::vector<ElfSegment>& Segments, std::string& Reason);
