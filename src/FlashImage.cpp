#include "FlashImage.h"


#include "Diagnostics.h"
#include "HexText.h"
#include "Errors.h"
#include "FileLoad.h"
#include "Globals.h"
#include "ImageInfo.h"
#include "InputText.h"
#include "ParallelLoad.h"
#include "TokenScanner.h"
#include "Workers.h"

unsigned AllocImage(ImageStore& Image, bool Fill)
{
  if (Image.Create(MapSize, MapFillByte, !Fill))
    return ErrNone;
  if (MapSize != 0)
    NoteReason("no memory for an image of %llu bytes", static_cast<unsigned long long>(MapSize));
  else if (InputBanked && NumBanks == 0)
    NoteReason("the map of 0 pages holds no bytes");
  else
    // The size wrapped: the map is all of the 32-bit address space.
    NoteReason("the map %s-%s holds 4 GiB, one byte more than a map can: the largest end address for the start %s "
               "is %s",
               HexValue(MapStartAddr).c_str(), HexValue(MapEndAddr).c_str(), HexValue(MapStartAddr).c_str(),
               HexValue(MapStartAddr + 0xFFFFFFFEu).c_str());
  return ErrOutOfMemory;
}

Addressing InputAddressing()
{
  return InputBanked ? Addressing::Banked : Addressing::Linear;
}

LoadRules LoadRulesFromSettings(Addressing How, bool Echo)
{
  LoadRules Rules{How == Addressing::Banked, BankRulesFromSettings(), LoadOffset, MapStartAddr, MapEndAddr,
                  StrictOpt != 0, Echo, ConsoleOut};
  Rules.Crop = CropOpt != 0;
  return Rules;
}

// A token longer than the scanner holds reaches the readers cut to its head:
// the head must hold all that a reader decodes, and be longer than any
// record -strict passes, so that a cut token is refused for its length.
static_assert(TokenScanner::HeldChars >= MaxDecodedChars);
static_assert(TokenScanner::HeldChars > MaxStrictRecordChars);

unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo, const char* Name, ImageFiles& Files)
{
  LoadRules Rules = LoadRulesFromSettings(How, Echo);
  Rules.Name = Name;
  if (Files.Count() != 0 && !Image.NextFile()) {
    NoteReason("%s: no memory to check it against the files before it", ShownName(Name));
    return ErrOutOfMemory;
  }
  FileReport Report;
  unsigned Error = ErrNone;
  // A large file is loaded in pieces, one a thread (on one thread, one
  // piece): a first reading that counts no lines and keeps no notes, read
  // again token by token only when it has something to tell.
  const unsigned Threads = WorkerCount();
  TextSource File;
  if (File.OpenFile(Stream, ParallelLoadBytes)) {
    Error = LoadSource(Image, File, Rules, Threads, Report, Files);
  } else {
    TokenScanner Scanner(Stream);
    Error = LoadTokens(Image, Scanner, Rules, Report, Files);
  }
  if (Error != ErrNone)
    return Error;
  Files.PlacedRecords += Report.PlacedRecords;
  return FinishFile(Rules, Report);
}

unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo)
{
  ImageFiles Files;
  return LoadImage(Image, Stream, How, Echo, "", Files);
}

unsigned LoadNewImage(ImageStore& Image, std::FILE* Stream, const char* Name, Addressing How, bool Echo)
{
  if (unsigned Error = AllocImage(Image))
    return Error;
  ImageFiles Files;
  return LoadImage(Image, Stream, How, Echo, Name, Files);
}

unsigned LoadInputImage(ImageStore& Image, bool Echo, ImageLoad& Loaded)
{
  if (unsigned Error = AllocImage(Image))
    return Error;
  ImageFiles Files;
  if (unsigned Error = LoadImage(Image, SRecInFile, InputAddressing(), Echo, InFileNameP, Files))
    return Error;
  for (std::size_t I = 0; I < AddInFiles.size(); ++I)
    if (unsigned Error = LoadImage(Image, AddInFiles[I], InputAddressing(), Echo, AddFileNames[I], Files))
      return Error;
  Loaded.PlacedRecords = Files.PlacedRecords;
  return ErrNone;
}

void TellImageInfo(const ImageStore& Image, const ImageLoad& Loaded)
{
  if (!InfoOpt)
    return;
  const InfoRules Rules{MapStartAddr, MapEndAddr, InputBanked != 0, BankRulesFromSettings(), Loaded.PlacedRecords};
  std::fflush(ConsoleOut);
  const std::string Text = ImageInfoText(Image, Rules);
  std::fwrite(Text.data(), 1, Text.size(), ConsoleOut);
  std::fflush(ConsoleOut);
}

EmitRules EmitRulesFromSettings(AddrHook Hook)
{
  return EmitRules{MapStartAddr, MapEndAddr, SRecBlockSize, ErasedState, OutputBanked != 0, ForceS2 != 0, Hook,
                   OutputOffset};
}

unsigned EmitImage(const ImageStore& Image, AddrHook Hook)
{
  return EmitImage(Image, Hook, WorkerCount());
}

unsigned EmitImage(const ImageStore& Image, AddrHook Hook, unsigned Threads)
{
  const WriteResult Result = WriteImage(Image, EmitRulesFromSettings(Hook), SRecOutFile, Threads);
  if (Result.Error == ErrWriteOutput)
    NoteFileReason(OutputFileName.c_str(), Result.SystemError, "cannot be written");
  else if (Result.Error == ErrOutOfMemory)
    NoteReason("no memory for the output");
  return Result.Error;
}
