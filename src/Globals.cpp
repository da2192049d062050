#include "Globals.h"

#include "Errors.h"
#include "codec/OutputFormat.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "pages/PageLayout.h"
#include "platform/NativeNames.h"

// Every setting gets its starting value from ResetSettings alone: main calls
// it before it reads a word, and the tests and fuzzers start from it too.
std::uint8_t ForceS2;
std::uint32_t NumBanks;
std::uint32_t PPAGEBase;
std::uint8_t OutputBanked;
std::uint8_t InputBanked;
std::uint8_t CompareLinear;
std::uint8_t CompareBanked;
std::uint8_t ReformatOpt;
std::uint8_t RandomFillOpt;
std::uint8_t LinearPaged;
std::uint8_t CalcCRC32Opt;
std::uint32_t LoadOffset;
std::uint8_t SRecBlockSize;
std::uint8_t MapFillByte;
std::uint8_t ErasedState;
std::vector<PageWindow> PageWindows;
std::uint8_t OutputOffsetOpt;
std::uint32_t OutputOffset;
std::uint8_t StrictOpt;
std::uint8_t QuietOpt;
std::uint8_t OutputFormatOpt;
std::vector<SumOption> SumOptions;
std::uint8_t CropOpt;
std::uint8_t InfoOpt;
const char* InFileNameP;
const char* InFileName2P;
std::vector<const char*> AddFileNames;
std::string OutputFileName;
std::uint32_t MapSize;
std::uint32_t MapEndAddr;
std::uint32_t MapStartAddr;

void ApplyPageRule()
{
  MapStartAddr = PageStart(PPAGEBase);
  MapSize = PageStart(NumBanks);
  MapEndAddr = MapStartAddr + MapSize - 1u;
}

void ApplyAddressRule()
{
  MapSize = MapEndAddr - MapStartAddr + 1u;
}

bool ConsoleOnStandardError()
{
  const bool CRCAlone = CalcCRC32Opt && !CompareLinear && !CompareBanked && !RandomFillOpt;
  const bool ToStandardOutput = OutputFileName == StandardStreamName ||
                                DescriptorNamed(OutputFileName.c_str()) == StandardOutputDescriptor ||
                                NamesStandardOutput(OutputFileName.c_str());
  return ToStandardOutput && !CRCAlone;
}

bool BankedMapTooHigh()
{
  return OutputBanked && MapSize != 0 && MapEndAddr > BankedSpaceEnd;
}

unsigned CheckOutputAddresses()
{
  if (BankedMapTooHigh())
    return ErrBankedAbove3FFFFF;
  // A binary has no addresses for -oo to move.
  if (!OutputOffsetOpt || OutputFormatOpt == static_cast<std::uint8_t>(OutputFormat::Binary))
    return ErrNone;
  const std::string Offset = HexValue(OutputOffset);
  if (OutputBanked) {
    NoteReason("-oo %s: banked records (-ob) carry a page and a window address, which no offset moves", Offset.c_str());
    return ErrOffsetWithBanked;
  }
  const std::uint32_t MovedStart = MapStartAddr + OutputOffset;
  const std::uint32_t MovedEnd = MapEndAddr + OutputOffset;
  if (MapSize != 0 && MovedStart > MovedEnd) {
    NoteReason("-oo %s: moves the map %s-%s to %s-%s, past $FFFFFFFF", Offset.c_str(), HexValue(MapStartAddr).c_str(),
               HexValue(MapEndAddr).c_str(), HexValue(MovedStart).c_str(), HexValue(MovedEnd).c_str());
    return ErrOffsetWrapsMap;
  }
  return ErrNone;
}

unsigned CheckOutputFormat()
{
  if (!OutputBanked || OutputFormatOpt == static_cast<std::uint8_t>(OutputFormat::SRecords))
    return ErrNone;
  NoteReason("%s: Intel HEX and binary files carry linear addresses, not the page and window of -ob",
             OutputFormatOpt == static_cast<std::uint8_t>(OutputFormat::IntelHex) ? "-ihex" : "-bin");
  return ErrFormatWithBanked;
}

void ResetSettings()
{
  ClearReason();
  ForceS2 = 0;
  NumBanks = 8;
  PPAGEBase = 0;
  OutputBanked = 0;
  InputBanked = 1;
  CompareLinear = 0;
  CompareBanked = 0;
  ReformatOpt = 0;
  RandomFillOpt = 0;
  LinearPaged = 0;
  CalcCRC32Opt = 0;
  LoadOffset = 0;
  SRecBlockSize = 32;
  MapFillByte = 0xFF;
  ErasedState = 0xFF;
  PageWindows.clear();
  OutputOffsetOpt = 0;
  OutputOffset = 0;
  StrictOpt = 0;
  QuietOpt = 0;
  OutputFormatOpt = 0;
  SumOptions.clear();
  CropOpt = 0;
  InfoOpt = 0;
  InFileNameP = nullptr;
  InFileName2P = nullptr;
  AddFileNames.clear();
  OutputFileName = "Out.S19";
  MapSize = 0;
  MapEndAddr = 0;
  MapStartAddr = 0;
  ForgetStreams();
}
