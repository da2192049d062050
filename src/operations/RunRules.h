// The settings turned into the rules of the work, once, where an operation
// starts: the one module below the command line that reads the settings for
// the image. Each procedure here takes what FlashImage's procedure of the same
// name needs from the settings and hands it on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "FlashImage.h"

// How the records of a file carry their addresses: linear, or banked
// (processor addresses and S2 records with a page byte).
enum class Addressing { Linear, Banked };

// The input file's: banked unless -m made the input linear.
Addressing InputAddressing();

MapRules MapRulesFromSettings();
BankRules BankRulesFromSettings();
LoadRules LoadRulesFromSettings(Addressing How, bool Echo);
InfoRules InfoRulesFromSettings(std::uint64_t PlacedRecords);
SumRules SumRulesFromSettings();
PageZeroRules PageZeroRulesFromSettings();
// The emission rules of the current settings, with a hook or none.
EmitRules EmitRulesFromSettings(AddrHook Hook);

// The banked reader over the pages of the current settings.
[[nodiscard]] unsigned ConvertBankedSRec(SRecDataRec& SRecData, std::string_view SRec);

// An image of the current map (MapSize bytes of MapFillByte).
[[nodiscard]] unsigned AllocImage(ImageStore& Image, bool Fill = true);

// One file loaded into the image with the rules of the settings, named
// Name, its addresses moved by LoadOffset and MoreOffset.
[[nodiscard]] unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo, const char* Name,
                                 ImageFiles& Files, std::uint32_t MoreOffset = 0);

// The same for a lone file with no name.
[[nodiscard]] unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo);

// AllocImage, then one file loaded into it, its addresses moved by
// LoadOffset less OffsetLess: 0, or the first code.
[[nodiscard]] unsigned LoadNewImage(ImageStore& Image, std::FILE* Stream, const char* Name, Addressing How, bool Echo,
                                    std::uint32_t OffsetLess = 0);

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

// The tests of an operation that writes an output, before anything is
// opened, in their order: the addresses the records can carry (32, 45, 46),
// each -sum (50, 51), the output format (53).
[[nodiscard]] unsigned CheckOutputStart();

// The input image of the conversions and the CRC: LoadInputImage (the
// layout first with -info), then -info's blocks, the -sum places checked
// and the values placed.
[[nodiscard]] unsigned LoadInputWithSums(ImageStore& Image, bool Echo, ImageLoad& Loaded, std::uint32_t MoreOffset = 0);

// The -sum steps over the settings' -sum options and map.
[[nodiscard]] unsigned CheckSumRanges();
[[nodiscard]] unsigned CheckSumPlaces(const ImageStore& Image, ImageFiles& Files);
[[nodiscard]] unsigned PlaceSums(ImageStore& Image);

// The -ob check of page $00 over the settings.
[[nodiscard]] unsigned CheckBankedPageZero(const ImageStore& Image);

// The -lp plan over the settings' emission rules with Hook.
[[nodiscard]] unsigned PlanMove(const ImageStore& Image, AddrHook Hook, std::vector<std::size_t>& LeftOut);

// The image written to SRecOutFile as the settings say, less the pieces
// LeftOut names, on WorkerCount() threads or on Threads.
[[nodiscard]] unsigned EmitImage(const ImageStore& Image, AddrHook Hook,
                                 const std::vector<std::size_t>* LeftOut = nullptr);
[[nodiscard]] unsigned EmitImage(const ImageStore& Image, AddrHook Hook, unsigned Threads,
                                 const std::vector<std::size_t>* LeftOut = nullptr);
