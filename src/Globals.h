// The settings of one run, and the rules that tie them together.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/ImageSums.h"
#include "pages/ProcessorPages.h"

// The block sizes the map options accept, both included.
inline constexpr std::uint32_t MinBlockSize = 8;
inline constexpr std::uint32_t MaxBlockSize = 251;

// The settings of one run: the command line fills one value, which main
// owns and hands to the operation; each operation makes the rules of its
// work from it at its start. Flags are 8-bit values: 0 off, 1 on. The map
// values stay 0 until the page rule gives the default map.
struct Settings {
  std::uint8_t ForceS2 = 0;
  std::uint32_t NumBanks = 8;
  std::uint32_t PPAGEBase = 0;
  std::uint8_t OutputBanked = 0;
  std::uint8_t InputBanked = 1;
  std::uint8_t CompareLinear = 0;
  std::uint8_t CompareBanked = 0;
  std::uint8_t ReformatOpt = 0;
  std::uint8_t RandomFillOpt = 0;
  std::uint8_t LinearPaged = 0;
  std::uint8_t CalcCRC32Opt = 0;
  std::uint32_t LoadOffset = 0;
  std::uint8_t SRecBlockSize = 32;
  std::uint8_t MapFillByte = 0xFF;
  std::uint8_t ErasedState = 0xFF;
  std::vector<PageWindow> PageWindows;  // -win ranges and -lfp ($4000-$7FFF), in command-line order
  std::uint8_t OutputOffsetOpt = 0;     // -oo given: OutputOffset is added to every linear record written
  std::uint32_t OutputOffset = 0;
  std::uint8_t StrictOpt = 0;  // -strict: every input token is checked before it is read
  std::uint8_t QuietOpt = 0;   // -q: no banner, no progress lines
  std::uint8_t CropOpt = 0;    // -crop: data outside the map is left out, not refused
  std::uint8_t InfoOpt = 0;    // -info: the conversions and the CRC show where the data lies
  // What the conversions and -rf write: 0 S-records, 1 Intel HEX (-ihex), 2 binary (-bin).
  std::uint8_t OutputFormatOpt = 0;
  std::vector<SumOption> SumOptions;  // in command-line order
  std::vector<ImageRange> Excludes;   // -exclude: image addresses before any -lp move, in command-line order
  std::string HeaderText;             // -header: the text of the S0 record every S-record output begins with
  std::uint8_t StartOpt = 0;          // -start given: the termination record carries StartAddress
  std::uint32_t StartAddress = 0;
  const char* InFileNameP = nullptr;      // refers to the command-line word; null when none was given
  const char* InFileName2P = nullptr;     // second file of a comparison
  std::vector<const char*> AddFileNames;  // the -add files, in command-line order
  std::string OutputFileName = "Out.S19";
  std::uint32_t MapSize = 0;
  std::uint32_t MapEndAddr = 0;
  std::uint32_t MapStartAddr = 0;
};

// True when the run's lines go to standard error: the output is "-", a
// name of the standard output's descriptor (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1), or any name of the file, pipe or socket open on
// standard output; and the run writes an output (the CRC alone writes none).
bool ConsoleOnStandardError(const Settings& Run);

// Page rule: the map of NumBanks pages from page PPAGEBase, modulo 2^32.
void ApplyPageRule(Settings& Run);

// Address rule: MapSize from MapStartAddr and MapEndAddr, modulo 2^32.
void ApplyAddressRule(Settings& Run);

// True when banked records cannot address the map: -ob with pages above $FF.
bool BankedMapTooHigh(const Settings& Run);

// Whether the records written can carry their addresses: 0;
// ErrBankedAbove3FFFFF when banked records cannot address the map;
// ErrOffsetWithBanked for -oo with -ob; ErrOffsetWrapsMap when -oo would
// move the map's last address past $FFFFFFFF (wrapping below its first).
[[nodiscard]] unsigned CheckOutputAddresses(const Settings& Run);

// Whether the output format can carry the records: 0, or
// ErrFormatWithBanked for -ihex or -bin with -ob.
[[nodiscard]] unsigned CheckOutputFormat(const Settings& Run);
