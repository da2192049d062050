// The memory image of the map as the operations use it: one byte per
// address from MapStartAddr to MapEndAddr, made from the settings, loaded
// from S-record tokens and written back block by block. The bytes live in
// ImageStore; how a file is loaded and an image written, on one thread or
// several, lives in ParallelLoad and ImageEmission. These entry points take
// what those need from the settings, once, on the calling thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Utils.h"
#include "image/FileLoad.h"
#include "image/ImageEmission.h"
#include "image/ImageStore.h"
#include "image/TokenPlacement.h"

// Makes an image of MapSize bytes, each MapFillByte. With Fill false every
// chunk is allocated now and left as it is: for a caller that writes every
// byte. ErrOutOfMemory when MapSize is 0 or the memory cannot be had.
[[nodiscard]] unsigned AllocImage(ImageStore& Image, bool Fill = true);

// How the records of a file carry their addresses: linear, or banked
// (processor addresses and S2 records with a page byte).
enum class Addressing { Linear, Banked };

// The input file's: banked unless -m made the input linear.
Addressing InputAddressing();

// The pages of the current settings.
BankRules BankRulesFromSettings();

// The banked reader over the pages of the current settings.
[[nodiscard]] unsigned ConvertBankedSRec(SRecDataRec& SRecData, std::string_view SRec);

// The load rules of the current settings, for a file of that addressing.
LoadRules LoadRulesFromSettings(Addressing How, bool Echo);

// Reads the stream to its end and places every data record, moved by
// LoadOffset, in the image, through the reader of its addressing. Returns
// 0; the reader's code (ErrBankAddress, ErrShortRecord), with the token
// echoed; ErrNotInMap for a record not wholly in the map, with the token
// echoed when Echo is set; ErrOpenInput when the stream cannot be read;
// ErrOutOfMemory when a chunk cannot be had. With -strict every token is
// checked first (ErrMalformedRecord, ErrChecksum, echoed), and the whole
// file at its end (ErrNoDataRecords, ErrNoTermination). A large file is
// read in pieces on WorkerCount() threads, with the same result.
// Name is the file as the user named it, for the lines on standard error;
// Files holds the files loaded into the image before this one, which this
// one is checked against, and gets this one. Then the file's warnings are
// printed, and a file without any S-record gives ErrNoSRecords.
[[nodiscard]] unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo, const char* Name,
                                 ImageFiles& Files, std::uint32_t MoreOffset = 0);

// The same for a lone file with no name.
[[nodiscard]] unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo);

// AllocImage, then one file loaded into it, its addresses moved by
// LoadOffset less OffsetLess: 0, or the first code.
[[nodiscard]] unsigned LoadNewImage(ImageStore& Image, std::FILE* Stream, const char* Name, Addressing How, bool Echo,
                                    std::uint32_t OffsetLess = 0);

// What loading an image's files met, for -info and -sum.
struct ImageLoad {
  std::uint64_t PlacedRecords = 0;  // data records that wrote at least one byte
  ImageFiles Files;                 // the files, which find the record that wrote a byte
};

// The input image of the operations that read one: AllocImage, then the
// input file (SRecInFile, as OpenImageFiles opened it) and the -add files
// after it, in order, each checked against the files before it, all read as
// the input's addressing says. 0, or the first code. With ShowLayout and
// -info, the map's layout (ImageLayoutText) is shown on the console once
// the image is made, before any file loads. MoreOffset is added to the
// load offset of every file (-lp: the map's start).
[[nodiscard]] unsigned LoadInputImage(ImageStore& Image, bool Echo, ImageLoad& Loaded, bool ShowLayout = false,
                                      std::uint32_t MoreOffset = 0);

// With -info, where the data of the loaded input image lies (ImageBlocksText)
// on the console: 0, or ErrWriteOutput when the console cannot take it.
[[nodiscard]] unsigned TellImageInfo(const ImageStore& Image, const ImageLoad& Loaded);

// At an operation's start, each -sum in command-line order: 0,
// ErrSumOutsideMap when its range or its value's bytes are not wholly in
// the map, or ErrSumOverlap when its value lies in its own range or on an
// earlier -sum's value.
[[nodiscard]] unsigned CheckSumRanges();

// Once the files are loaded: 0, or ErrSumPlaceHoldsData when a record wrote
// a byte of a -sum's value place with another value than $00 or $FF (the
// placeholder linkers leave there), named by its file and line.
[[nodiscard]] unsigned CheckSumPlaces(const ImageStore& Image, ImageFiles& Files);

// Works out each -sum in command-line order and writes it into the image,
// its line on the console unless -q: 0, ErrOutOfMemory, or ErrWriteOutput
// when the console cannot take the line.
[[nodiscard]] unsigned PlaceSums(ImageStore& Image);

// Before a banked output (-ob) is written: 0, or ErrPageZeroUnderWin when a
// block of page $00 that is not all erased would be written as a record of
// page $00 at a window address a -win range gives another page, so that the
// file, read back with the same options, would put it there.
[[nodiscard]] unsigned CheckBankedPageZero(const ImageStore& Image);

// The emission rules of the current settings, with a hook or none.
EmitRules EmitRulesFromSettings(AddrHook Hook);

// Before an output moved by Hook (-lp) is written: 0, or ErrLpOverlap when
// the move would put a piece of a block that records wrote where another
// one stays. LeftOut gets the pieces of fill alone that give way.
[[nodiscard]] unsigned PlanMove(const ImageStore& Image, AddrHook Hook, std::vector<std::size_t>& LeftOut);

// Writes every block of SRecBlockSize bytes (and a last, shorter one) that
// is not all ErasedState to SRecOutFile, banked or linear as OutputBanked
// says, then the terminator, on WorkerCount() threads, less the pieces
// LeftOut names. 0, ErrWriteOutput when the file cannot be written, or
// ErrOutOfMemory.
[[nodiscard]] unsigned EmitImage(const ImageStore& Image, AddrHook Hook,
                                 const std::vector<std::size_t>* LeftOut = nullptr);

// The same on Threads threads (1: on this one alone); the output is byte for
// byte the same.
[[nodiscard]] unsigned EmitImage(const ImageStore& Image, AddrHook Hook, unsigned Threads,
                                 const std::vector<std::size_t>* LeftOut = nullptr);
