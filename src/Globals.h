// Program-wide settings of one run and the three stream handles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/Streams.h"
#include "image/ImageSums.h"
#include "pages/ProcessorPages.h"

// The block sizes the map options accept, both included.
inline constexpr std::uint32_t MinBlockSize = 8;
inline constexpr std::uint32_t MaxBlockSize = 251;

// Flags are 8-bit values: 0 off, 1 on.
extern std::uint8_t ForceS2;
extern std::uint32_t NumBanks;
extern std::uint32_t PPAGEBase;
extern std::uint8_t OutputBanked;
extern std::uint8_t InputBanked;
extern std::uint8_t CompareLinear;
extern std::uint8_t CompareBanked;
extern std::uint8_t ReformatOpt;
extern std::uint8_t RandomFillOpt;
extern std::uint8_t LinearPaged;
extern std::uint8_t CalcCRC32Opt;
extern std::uint32_t LoadOffset;
extern std::uint8_t SRecBlockSize;
extern std::uint8_t MapFillByte;
extern std::uint8_t ErasedState;
extern std::vector<PageWindow> PageWindows;  // -win ranges and -lfp ($4000-$7FFF), in command-line order
extern std::uint8_t OutputOffsetOpt;         // -oo given: OutputOffset is added to every linear record written
extern std::uint32_t OutputOffset;
extern std::uint8_t StrictOpt;  // -strict: every input token is checked before it is read
extern std::uint8_t QuietOpt;   // -q: no banner, no progress lines
extern std::uint8_t CropOpt;    // -crop: data outside the map is left out, not refused
extern std::uint8_t InfoOpt;    // -info: the conversions and the CRC show where the data lies
extern std::uint8_t
    OutputFormatOpt;  // what the conversions and -rf write: 0 S-records, 1 Intel HEX (-ihex), 2 binary (-bin)
extern std::vector<SumOption> SumOptions;      // in command-line order
extern const char* InFileNameP;                // refers to the command-line word; null when none was given
extern const char* InFileName2P;               // second file of a comparison
extern std::vector<const char*> AddFileNames;  // the -add files, in command-line order
extern std::string OutputFileName;
extern std::uint32_t MapSize;
extern std::uint32_t MapEndAddr;
extern std::uint32_t MapStartAddr;

// True when the run's lines go to standard error: the output is "-", a
// name of the standard output's descriptor (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1), or any name of the file, pipe or socket open on
// standard output; and the run writes an output (the CRC alone writes none).
bool ConsoleOnStandardError();

// Page rule: the map of NumBanks pages from page PPAGEBase, modulo 2^32.
void ApplyPageRule();

// Address rule: MapSize from MapStartAddr and MapEndAddr, modulo 2^32.
void ApplyAddressRule();

// True when banked records cannot address the map: -ob with pages above $FF.
bool BankedMapTooHigh();

// Whether the records written can carry their addresses: 0;
// ErrBankedAbove3FFFFF when banked records cannot address the map;
// ErrOffsetWithBanked for -oo with -ob; ErrOffsetWrapsMap when -oo would
// move the map's last address past $FFFFFFFF (wrapping below its first).
[[nodiscard]] unsigned CheckOutputAddresses();

// Whether the output format can carry the records: 0, or
// ErrFormatWithBanked for -ihex or -bin with -ob.
[[nodiscard]] unsigned CheckOutputFormat();

// Gives every setting its starting value (the map values 0, until the page
// rule gives the default map), forgets the streams without closing them,
// and forgets a reason noted for an earlier run.
// The one place where the defaults are written.
void ResetSettings();
