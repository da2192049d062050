#include "FlashImage.h"

#include "Errors.h"
#include "Globals.h"
#include "InputText.h"
#include "ParallelLoad.h"
#include "TokenScanner.h"
#include "Workers.h"

unsigned AllocImage(FlashImage& Image, bool Fill)
{
  return Image.Create(MapSize, MapFillByte, !Fill) ? ErrNone : ErrOutOfMemory;
}

LoadRules LoadRulesFromSettings(bool Banked, bool Echo)
{
  return LoadRules{Banked, BankRulesFromSettings(), LoadOffset, MapStartAddr, MapEndAddr, StrictOpt != 0, Echo,
                   ConsoleOut};
}

// A token longer than the scanner holds reaches the readers cut to its head:
// the head must hold all that a reader decodes, and be longer than any
// record -strict passes, so that a cut token is refused for its length.
static_assert(TokenScanner::HeldChars >= MaxDecodedChars);
static_assert(TokenScanner::HeldChars > MaxStrictRecordChars);

unsigned LoadImage(FlashImage& Image, std::FILE* Stream, SRecReader Reader, bool Echo)
{
  const LoadRules Rules = LoadRulesFromSettings(Reader == ConvertBankedSRec, Echo);
  // A large file is loaded in pieces on several threads.
  const unsigned Threads = WorkerCount();
  if (Threads > 1) {
    TextSource File;
    if (File.OpenFile(Stream, ParallelLoadBytes))
      return LoadSource(Image, File, Rules, Threads);
  }
  TokenScanner Scanner(Stream);
  return LoadTokens(Image, Scanner, Rules);
}

SRecReader ReaderFor(bool Banked)
{
  return Banked ? ConvertBankedSRec : ConvertLinearSRec;
}

unsigned LoadNewImage(FlashImage& Image, std::FILE* Stream, bool Banked, bool Echo)
{
  if (unsigned Error = AllocImage(Image))
    return Error;
  return LoadImage(Image, Stream, ReaderFor(Banked), Echo);
}

EmitRules EmitRulesFromSettings(AddrHook Hook)
{
  return EmitRules{MapStartAddr, MapEndAddr, SRecBlockSize, ErasedState, OutputBanked != 0, ForceS2 != 0, Hook};
}

unsigned EmitImage(const FlashImage& Image, AddrHook Hook)
{
  return EmitImage(Image, Hook, WorkerCount());
}

unsigned EmitImage(const FlashImage& Image, AddrHook Hook, unsigned Threads)
{
  return WriteImage(Image, EmitRulesFromSettings(Hook), SRecOutFile, Threads);
}
