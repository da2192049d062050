// The memory image of the map as the operations use it: one byte per
// address from MapStartAddr to MapEndAddr, made from the settings, loaded
// from S-record tokens and written back block by block. The bytes live in
// ImageStore; how a file is loaded and an image written, on one thread or
// several, lives in ParallelLoad and ImageEmission. These entry points take
// what those need from the settings, once, on the calling thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "FileLoad.h"
#include "ImageEmission.h"
#include "ImageStore.h"
#include "TokenPlacement.h"
#include "Utils.h"

// Makes an image of MapSize bytes, each MapFillByte. With Fill false every
// chunk is allocated now and left as it is: for a caller that writes every
// byte. ErrOutOfMemory when MapSize is 0 or the memory cannot be had.
[[nodiscard]] unsigned AllocImage(FlashImage& Image, bool Fill = true);

// The load rules of the current settings, for the banked or the linear reader.
LoadRules LoadRulesFromSettings(bool Banked, bool Echo);

// Reads the stream to its end and places every data record, moved by
// LoadOffset, in the image; Reader is ConvertLinearSRec or
// ConvertBankedSRec. Returns 0; the reader's code (ErrBankAddress,
// ErrShortRecord), with the token echoed; ErrNotInMap for a record not
// wholly in the map, with the token echoed when Echo is set; ErrOpenInput
// when the stream cannot be read; ErrOutOfMemory when a chunk cannot be had.
// With -strict every token is checked first (ErrMalformedRecord,
// ErrChecksum, echoed), and the whole file at its end (ErrNoDataRecords,
// ErrNoTermination). A large file is read into memory and loaded in pieces
// on WorkerCount() threads, with the same result.
// Name is the file as the user named it, for the lines on standard error;
// Files holds the files loaded into the image before this one, which this
// one is checked against, and gets this one. Then the file's warnings are
// printed, and a file without any S-record gives ErrNoSRecords.
[[nodiscard]] unsigned LoadImage(FlashImage& Image, std::FILE* Stream, SRecReader Reader, bool Echo, const char* Name,
                                 ImageFiles& Files);

// The same for a lone file with no name.
[[nodiscard]] unsigned LoadImage(FlashImage& Image, std::FILE* Stream, SRecReader Reader, bool Echo);

// The reader of a banked or a linear file.
SRecReader ReaderFor(bool Banked);

// AllocImage, then LoadImage through the reader of a banked or a linear
// file: 0, or the first code of the two.
// With WithAdded the -add files (AddInFiles) are loaded after it, in
// order, into the same image, each checked against the files before it.
// PlacedRecords, when given, gets the data records that wrote a byte.
[[nodiscard]] unsigned LoadNewImage(FlashImage& Image, std::FILE* Stream, const char* Name, bool Banked, bool Echo,
                                    bool WithAdded = false, std::uint64_t* PlacedRecords = nullptr);

// With -info, the page map of the loaded image (ImageInfoText) on the
// console; PlacedRecords is what LoadNewImage gave.
void TellImageInfo(const FlashImage& Image, std::uint64_t PlacedRecords);

// The emission rules of the current settings, with a hook or none.
EmitRules EmitRulesFromSettings(AddrHook Hook);

// Writes every block of SRecBlockSize bytes (and a last, shorter one) that
// is not all ErasedState to SRecOutFile, banked or linear as OutputBanked
// says, then the terminator, on WorkerCount() threads. 0, ErrWriteOutput
// when the file cannot be written, or ErrOutOfMemory.
[[nodiscard]] unsigned EmitImage(const FlashImage& Image, AddrHook Hook);

// The same on Threads threads (1: on this one alone); the output is byte for
// byte the same.
[[nodiscard]] unsigned EmitImage(const FlashImage& Image, AddrHook Hook, unsigned Threads);
