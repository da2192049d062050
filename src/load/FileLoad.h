// One input file loaded token after token, with all that is reported to its user:
// the line of every token, the tokens -strict would refuse, the records
// that give bytes written before another value (in the same file, or in an
// earlier file of the same image), the bytes -crop leaves out, and the
// reason of a refusal. The pieces of a large file are read on several
// threads without these notes; where they meet anything to tell, the file
// is loaded again this way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/TokenScanner.h"
#include "image/ImageStore.h"
#include "load/TokenPlacement.h"
#include "load/TokenReader.h"
#include "platform/GrowingList.h"
#include "platform/InputText.h"

// The data records of one file as they went into the image, in file order,
// eight bytes each: the image offset, the bytes written, and how many lines
// on from the record before. Held in blocks, so that it grows without
// copying, and reports instead of throwing when memory runs out.
class WriteLog {
public:
  [[nodiscard]] bool Add(std::uint64_t Line, std::uint32_t Offset, std::uint32_t Bytes);

  // The line of the latest record that wrote image offset Offset, or 0 when
  // none did.
  std::uint64_t LastWriter(std::uint32_t Offset) const;

private:
  static constexpr unsigned BlockShift = 13;  // 8192 notes, 64 KiB a block
  static constexpr std::size_t BlockNotes = std::size_t{1} << BlockShift;
  static constexpr std::uint64_t MaxStep = (std::uint64_t{1} << 24) - 1;

  // Offset in the low 32 bits, the byte count in the next 8, the step in lines in the top 24.
  std::uint64_t Note(std::size_t I) const { return Blocks[I >> BlockShift][I & (BlockNotes - 1)]; }
  bool Push(std::uint64_t Value);

  GrowingList<std::unique_ptr<std::uint64_t[]>> Blocks;
  std::size_t Count = 0;
  std::uint64_t LastLine = 0;  // the line of the latest note
};

// The files loaded into one image, in order: with the writes of each file
// that was loaded token by token, and for a file read in pieces its text
// and rules, so that a later file can name the line of an earlier one.
class ImageFiles {
public:
  struct LoadedFile {
    const char* Name = "";
    WriteLog Writes;
    bool InPieces = false;  // no notes: its writers are found again in Text
    TextSource Text;
    LoadRules Rules;
  };

  // Data records of all the files that wrote at least one byte.
  std::uint64_t PlacedRecords = 0;

  LoadedFile& Add(const char* Name)
  {
    Files.emplace_back();
    Files.back().Name = Name;
    return Files.back();
  }
  std::size_t Count() const { return Files.size(); }
  LoadedFile& operator[](std::size_t I) { return Files[I]; }

private:
  std::vector<LoadedFile> Files;
};

// The tokens of Scanner placed in Image one after the other, on this
// thread, as the latest file of Files: 0, ErrOpenInput when the text cannot
// be read, ErrOutOfMemory (also when the scanner has no buffers), or the
// code of the refused token, echoed when the rules say so. The reason of a
// refusal is recorded; Report gets what the warnings need.
[[nodiscard]] unsigned LoadTokens(ImageStore& Image, TokenScanner& Scanner, const LoadRules& Rules, FileReport& Report,
                                  ImageFiles& Files);

// A file read in pieces joins Files, with what finds its writers again.
void AddReadInPieces(ImageFiles& Files, const TextSource& Text, const LoadRules& Rules);

// The line of the record that gave image offset Offset its value (the latest
// record of the earliest file of Files that wrote it), with that file's
// name; 0 when none did.
std::uint64_t WriterOf(ImageFiles& Files, std::size_t ImageSize, std::uint32_t Offset, const char*& Name);

// After a file has loaded: its warnings (not under -strict), its -crop
// line, then 0 or ErrNoSRecords for a file without any S-record.
[[nodiscard]] unsigned FinishFile(const LoadRules& Rules, const FileReport& Report);
