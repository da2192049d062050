// The settings turned into the rules of the work, once, where an operation
// starts (WorkRulesOf), and the steps the operations share over those rules:
// the input image loaded (with -info and -sum), the checks before an output
// is opened, and the image written to the output file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "FlashImage.h"
#include "Globals.h"
#include "files/InputFiles.h"
#include "files/OutputFile.h"

// How the records of a file carry their addresses: linear, or banked
// (processor addresses and S2 records with a page byte).
enum class Addressing { Linear, Banked };

// The input file's: banked unless -m made the input linear.
Addressing InputAddressing(const Settings& Run);

MapRules MapRulesOf(const Settings& Run);
BankRules BankRulesOf(const Settings& Run);
LoadRules LoadRulesOf(const Settings& Run, Addressing How, bool Echo);
InfoRules InfoRulesOf(const Settings& Run);
SumRules SumRulesOf(const Settings& Run);
PageZeroRules PageZeroRulesOf(const Settings& Run);
EmitRules EmitRulesOf(const Settings& Run, AddrHook Hook);

// The rules of one operation's work.
struct WorkRules {
  MapRules Map;
  LoadRules Input;  // the input file's and the -add files' (each gets its name)
  InfoRules Info;
  SumRules Sums;
  PageZeroRules PageZero;
  EmitRules Emit;
  bool ShowInfo;                             // -info
  const char* InputName;                     // as the command line gave it
  const std::vector<const char*>* AddNames;  // the -add files
};

// The rules of an operation over the settings: the input read as its
// addressing says, refused tokens echoed when Echo, linear blocks moved by
// Hook (or none), and MoreOffset added to the load offset (-lp: the map's
// start, so that input addresses become offsets into the map).
WorkRules WorkRulesOf(const Settings& Run, bool Echo = false, AddrHook Hook = nullptr, std::uint32_t MoreOffset = 0);

// The tests of an operation that writes an output, before anything is
// opened, in their order: the addresses the records can carry (32, 45, 46),
// each -sum (50, 51), the output format (53), the -exclude ranges (57).
[[nodiscard]] unsigned CheckOutputStart(const Settings& Run, const WorkRules& Rules);

// The input image of the operations that read one: the image of the map,
// then the input file (Inputs.SRecInFile) and the -add files after it, in
// order, each checked against the files before it. 0, or the first code.
// With ShowLayout and -info, the map's layout is shown on the console once
// the image is made, before any file loads.
[[nodiscard]] unsigned LoadInputImage(ImageStore& Image, const WorkRules& Rules, const InputFiles& Inputs,
                                      ImageLoad& Loaded, bool ShowLayout = false);

// The input image of the conversions and the CRC: LoadInputImage (the
// layout first with -info), then -info's blocks, the -sum places checked,
// the values placed, and the -exclude ranges made fill.
[[nodiscard]] unsigned LoadInputWithSums(ImageStore& Image, const WorkRules& Rules, const InputFiles& Inputs,
                                         ImageLoad& Loaded);

// The image of the map, and one file loaded into it with Rules: 0, or the
// first code.
[[nodiscard]] unsigned LoadFileImage(ImageStore& Image, const MapRules& Map, std::FILE* Stream, const LoadRules& Rules);

// The image written to the open output file with Rules, on WorkerCount()
// threads.
[[nodiscard]] unsigned WriteToOutput(const ImageStore& Image, const EmitRules& Rules, const OutputFile& Output);
