// The memory image of the map as the operations use it: one byte per
// address from the map's start to its end, loaded from S-record tokens and
// written back block by block. The bytes live in ImageStore; how a file is
// loaded and an image written, on one thread or several, lives in
// ParallelLoad and ImageEmission. These procedures take what they need as
// rules (operations/RunRules makes them from the settings) and read no
// setting.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Utils.h"
#include "image/ImageInfo.h"
#include "image/ImageStore.h"
#include "image/ImageSums.h"
#include "load/FileLoad.h"
#include "load/TokenPlacement.h"
#include "output/ImageEmission.h"

// The map an image stands for.
struct MapRules {
  std::uint32_t MapStart;
  std::uint32_t MapEnd;
  std::uint32_t MapSize;  // 0 when the size wrapped (all of the 32-bit space) or no page was given
  std::uint8_t Fill;      // the bytes no record writes
  bool NoPages;           // a banked map of 0 pages
};

// Makes an image of the map, each byte the fill. With Fill false every
// chunk is allocated now and left as it is: for a caller that writes every
// byte. ErrOutOfMemory when the map has no bytes or the memory cannot be had.
[[nodiscard]] unsigned AllocImage(ImageStore& Image, const MapRules& Map, bool Fill = true);

// Reads the stream to its end and places every data record, moved by the
// rules' load offset, in the image, through the reader of the rules. 0; the
// reader's code (ErrBankAddress, ErrShortRecord), with the token echoed;
// ErrNotInMap for a record not wholly in the map, with the token echoed when
// the rules say so; ErrOpenInput when the stream cannot be read;
// ErrOutOfMemory when a chunk cannot be had. With -strict every token is
// checked first (ErrMalformedRecord, ErrChecksum, echoed), and the whole file
// at its end (ErrNoDataRecords, ErrNoTermination). A large file is read in
// pieces on WorkerCount() threads, with the same result. Files holds the
// files loaded into the image before this one, which this one is checked
// against, and gets this one. Then the file's warnings are printed, and a
// file without any S-record gives ErrNoSRecords.
[[nodiscard]] unsigned LoadImage(ImageStore& Image, std::FILE* Stream, const LoadRules& Rules, ImageFiles& Files);

// What loading an image's files met, for -info and -sum.
struct ImageLoad {
  std::uint64_t PlacedRecords = 0;  // data records that wrote at least one byte
  ImageFiles Files;                 // the files, which find the record that wrote a byte
};

// The -sum options of a run, over a map, with the console their lines go to.
struct SumRules {
  const std::vector<SumOption>* Sums;
  std::uint32_t MapStart;
  std::uint32_t MapEnd;
  bool Quiet;  // -q: no console line
  std::FILE* Console;
  const std::vector<ImageRange>* Excludes = nullptr;  // -exclude: no range or value may meet them
};

// At an operation's start, each -sum in command-line order: 0,
// ErrSumOutsideMap when its range or its value's bytes are not wholly in
// the map, or ErrSumOverlap when its value lies in its own range, on an
// earlier -sum's value, or on a circle of sums whose ranges hold each
// other's values, or when its range or value meets an -exclude range.
[[nodiscard]] unsigned CheckSumRanges(const SumRules& Rules);

// Once the files are loaded: 0, or ErrSumPlaceHoldsData when a record wrote
// a byte of a -sum's value place with another value than $00 or $FF (the
// placeholder linkers leave there), named by its file and line.
[[nodiscard]] unsigned CheckSumPlaces(const ImageStore& Image, ImageFiles& Files, const SumRules& Rules);

// Works out each -sum and writes it into the image, a sum only once every
// value its range holds is worked out (else in command-line order), with
// its line on the console unless -q: 0, ErrOutOfMemory, or ErrWriteOutput
// when the console cannot take the line.
[[nodiscard]] unsigned PlaceSums(ImageStore& Image, const SumRules& Rules);

// Writes Text on the console: 0, or ErrWriteOutput (with the reason) when it
// cannot be written.
[[nodiscard]] unsigned TellConsole(std::FILE* Console, const std::string& Text);

// At an operation's start: 0, or ErrExcludeRange for an -exclude range not
// wholly inside the map MapStart-MapEnd.
[[nodiscard]] unsigned CheckExcludeRanges(const std::vector<ImageRange>& Ranges, std::uint32_t MapStart,
                                          std::uint32_t MapEnd);

// Every byte of the ranges becomes the fill byte (after the load and the
// -sum values): the image as the output, the CRC and the comparison see it.
void ExcludeFromImage(ImageStore& Image, std::uint32_t MapStart, const std::vector<ImageRange>& Ranges);

// What the -ob check of page $00 needs.
struct PageZeroRules {
  bool Banked;  // -ob
  std::uint32_t MapStart;
  std::uint32_t MapEnd;
  std::uint8_t BlockSize;
  std::uint8_t Erased;
  const std::vector<PageWindow>* Windows;  // -win and -lfp, in command-line order
  BankRules Banks;
  const std::vector<ImageRange>* Excludes = nullptr;  // -exclude: bytes there are never written
};

// Before a banked output (-ob) is written: 0, or ErrPageZeroUnderWin when a
// block of page $00 that is not all erased would be written as a record of
// page $00 at a window address a -win range gives another page, so that the
// file, read back with the same options, would put it there.
[[nodiscard]] unsigned CheckBankedPageZero(const ImageStore& Image, const PageZeroRules& Rules);

// Before an output moved by the rules' hook (-lp) is written: 0, or
// ErrLpOverlap when the move would put a piece of a block that records wrote
// where another one stays. LeftOut gets the pieces of fill alone that give way.
[[nodiscard]] unsigned PlanMove(const ImageStore& Image, const EmitRules& Rules, std::vector<std::size_t>& LeftOut);

// Writes every block of the rules' size (and a last, shorter one) that is
// not all erased to Out, in the rules' format, then the end of the file, on
// Threads threads (1: on this one alone; the output is byte for byte the
// same). 0, ErrWriteOutput when the file cannot be written (told against
// Name), or ErrOutOfMemory. PlaceDescriptor, when not -1, is the descriptor
// of Out's new regular file: the threads then write their parts at their
// places in it.
[[nodiscard]] unsigned EmitImage(const ImageStore& Image, const EmitRules& Rules, std::FILE* Out, const char* Name,
                                 unsigned Threads, int PlaceDescriptor = -1);
