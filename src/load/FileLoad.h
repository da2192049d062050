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
#include <string>
#include <vector>

#include "codec/TokenScanner.h"
#include "image/ImageStore.h"
#include "load/ByteNames.h"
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
    InputFormat Format = InputFormat::SRecords;  // an ELF file's places are segments
    WriteLog Writes;
    bool InPieces = false;  // no notes: its writers are found again in Text
    TextSource Text;
    LoadRules Rules;
  };

  // Data records of all the files that wrote at least one byte.
  std::uint64_t PlacedRecords = 0;

  LoadedFile& Add(const char* Name, InputFormat Format)
  {
    Files.emplace_back();
    Files.back().Name = Name;
    Files.back().Format = Format;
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

// A place in a file as the messages name it: "app.s19:12", or for an ELF
// file, whose records are its segments, "app.elf: segment 3" (Line 4: the
// program header of index 3).
std::string PlaceText(const char* Name, InputFormat Format, std::uint64_t Line);

// The same without the name: "line 12", "segment 3".
std::string LineText(InputFormat Format, std::uint64_t Line);

// The place of the record that gave image offset Offset its value (the
// latest record of the earliest file of Files that wrote it); empty when
// none did.
std::string WriterOf(ImageFiles& Files, std::size_t ImageSize, std::uint32_t Offset);

// The writes of one file's records into the image, as the latest file of
// Files: each checked against the file's earlier records and the image's
// earlier files, and noted with its line for the reasons of later ones.
class RecordWrites {
public:
  RecordWrites(ImageStore& Image, ImageFiles& Files, const LoadRules& Rules, FileReport& Report, InputFormat Format);

  std::uint64_t Line = 0;  // the line of the record being written (an ELF file: its segment's index + 1)

  // Bytes at image offset Offset, named (banked input) by processor
  // addresses from First on when Unpaged, else by page: 0,
  // ErrOverwrite or ErrOutOfMemory, with the reason recorded.
  [[nodiscard]] unsigned Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, bool Unpaged,
                               std::uint32_t First);

  // The largest write Write takes, as a record's.
  static constexpr std::size_t MaxRecordBytes = 255;

  // For linear input, a write made elsewhere (ImageStore::WriteChecked on
  // another thread) and what it met, taken as Write takes its own: 0 or
  // ErrOverwrite. Noted then enters [Offset, Offset + Bytes) in the notes,
  // as records of MaxRecordBytes: 0 or ErrOutOfMemory.
  [[nodiscard]] unsigned Met(const ImageStore::WriteCheck& Check);
  [[nodiscard]] unsigned Noted(std::size_t Offset, std::size_t Bytes);

  // Write, inline where it is defined (FileLoad.cpp), for the token-by-token
  // reading, which runs it for every record.
  [[nodiscard]] inline unsigned WriteHere(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, bool Unpaged,
                                          std::uint32_t First);

private:
  std::string Place() const;
  std::string Address(std::size_t Offset) const;
  // A byte's file address as the reasons show it: "$C010" for a processor
  // address, "$3C:8010" for a page and window address.
  std::string FileAddress(std::size_t Offset, std::uint32_t Processor) const;
  // In banked input, a byte the file wrote before under another file
  // address, now given another value: two names of one byte, which the page
  // settings made so. Refused whatever -strict says, naming the first such byte.
  unsigned OtherNameChanged(const ImageStore::WriteCheck& Check, std::size_t Offset, std::size_t Bytes, bool Unpaged,
                            std::uint32_t First);
  // A byte an earlier file of the image wrote, given another value.
  unsigned EarlierFileChanged(std::size_t Offset);
  // Bytes an earlier record of the file wrote, given other values:
  // refused under -strict, else reported after the file. Only the first
  // such write is named, so only its earlier writer is looked up.
  unsigned OwnByteChanged(const ImageStore::WriteCheck& Check);

  ImageStore& Image;
  ImageFiles& Files;
  const LoadRules& Rules;
  FileReport& Report;
  const InputFormat Format;
  ByteNames Names;  // banked input: the file address of each byte written
  std::size_t Me;   // this file's place among the image's files
  ImageFiles::LoadedFile& Mine;
  const char* Name;
};

// After a file has loaded: its warnings (not under -strict), its -crop
// line, then 0 or ErrNoSRecords for a file without any S-record.
[[nodiscard]] unsigned FinishFile(const LoadRules& Rules, const FileReport& Report);
