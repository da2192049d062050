#include "Globals.h"

#include "Errors.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "output/OutputFormat.h"
#include "pages/PageLayout.h"
#include "platform/NativeNames.h"

void ApplyPageRule(Settings& Run)
{
  Run.MapStartAddr = PageStart(Run.PPAGEBase);
  Run.MapSize = PageStart(Run.NumBanks);
  Run.MapEndAddr = Run.MapStartAddr + Run.MapSize - 1u;
}

void ApplyAddressRule(Settings& Run)
{
  Run.MapSize = Run.MapEndAddr - Run.MapStartAddr + 1u;
}

bool ConsoleOnStandardError(const Settings& Run)
{
  const bool CRCAlone = Run.CalcCRC32Opt && !Run.CompareLinear && !Run.CompareBanked && !Run.RandomFillOpt;
  const bool ToStandardOutput = Run.OutputFileName == StandardStreamName ||
                                DescriptorNamed(Run.OutputFileName.c_str()) == StandardOutputDescriptor ||
                                NamesStandardOutput(Run.OutputFileName.c_str());
  return ToStandardOutput && !CRCAlone;
}

bool BankedMapTooHigh(const Settings& Run)
{
  return Run.OutputBanked && Run.MapSize != 0 && Run.MapEndAddr > BankedSpaceEnd;
}

unsigned CheckOutputAddresses(const Settings& Run)
{
  if (BankedMapTooHigh(Run))
    return ErrBankedAbove3FFFFF;
  // A binary has no addresses for -oo to move.
  if (!Run.OutputOffsetOpt || Run.OutputFormatOpt == static_cast<std::uint8_t>(OutputFormat::Binary))
    return ErrNone;
  const std::string Offset = HexValue(Run.OutputOffset);
  if (Run.OutputBanked) {
    NoteReason("-oo %s: banked records (-ob) carry a page and a window address, which no offset moves", Offset.c_str());
    return ErrOffsetWithBanked;
  }
  const std::uint32_t MovedStart = Run.MapStartAddr + Run.OutputOffset;
  const std::uint32_t MovedEnd = Run.MapEndAddr + Run.OutputOffset;
  if (Run.MapSize != 0 && MovedStart > MovedEnd) {
    NoteReason("-oo %s: moves the map %s-%s to %s-%s, past $FFFFFFFF", Offset.c_str(),
               HexValue(Run.MapStartAddr).c_str(), HexValue(Run.MapEndAddr).c_str(), HexValue(MovedStart).c_str(),
               HexValue(MovedEnd).c_str());
    return ErrOffsetWrapsMap;
  }
  return ErrNone;
}

unsigned CheckOutputFormat(const Settings& Run)
{
  if (!Run.OutputBanked || Run.OutputFormatOpt == static_cast<std::uint8_t>(OutputFormat::SRecords))
    return ErrNone;
  NoteReason("%s: Intel HEX and binary files carry linear addresses, not the page and window of -ob",
             Run.OutputFormatOpt == static_cast<std::uint8_t>(OutputFormat::IntelHex) ? "-ihex" : "-bin");
  return ErrFormatWithBanked;
}
