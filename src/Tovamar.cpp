#include "Tovamar.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "CRC32.h"
#include "CompareSRecFiles.h"
#include "Errors.h"
#include "Globals.h"
#include "QuorvelConvert.h"
#include "RandomDataFile.h"
#include "SRecReformat.h"
#include "files/Interrupts.h"
#include "files/OutputFile.h"
#include "files/Streams.h"
#include "messages/Diagnostics.h"
#include "platform/NativeNames.h"
#include "platform/Workers.h"
#include "settings/CommandLine.h"

namespace {

void DisplayUsage(std::FILE* Out)
{
  std::fputs(UsageText().c_str(), Out);
}

// Runs the one operation the settings ask for, with its progress and
// completion lines.
unsigned RunOperation(const Settings& Run)
{
  if (Run.CompareLinear || Run.CompareBanked)
    return CompareSRecFiles(Run);
  if (Run.RandomFillOpt) {
    if (!Run.QuietOpt)
      WriteConsoleText(ConsoleOut, "Generating S-Record File: " + ShownText(Run.OutputFileName) + "\n\n");
    return GenRandomDataFile(Run);
  }
  if (Run.CalcCRC32Opt)
    return CalcCRC32(Run);
  if (!Run.QuietOpt)
    WriteConsoleText(ConsoleOut, "Converting S-Record File: " +
                                     ShownText(Run.InFileNameP != nullptr ? Run.InFileNameP : "") + "\n\n");
  unsigned Error = Run.InputBanked ? QuorvelConvert(Run) : SRecReformat(Run);
  if (Error == ErrNone && !Run.QuietOpt)
    std::fprintf(ConsoleOut, "S-Record File Conversion Complete\n");
  return Error;
}

// The operation, whose code is 24 when memory ran out inside a standard
// container: no exception leaves it, and main still closes the streams.
unsigned Dispatch(const Settings& Run)
{
  try {
    return RunOperation(Run);
  } catch (const std::bad_alloc&) {
    NoteReason("no memory for the run");
    return ErrOutOfMemory;
  }
}

// What a run that only prints (the usage, the version) ends with: 0, or
// 31 when the text could not be written, with the system's reason.
int Printed(std::FILE* Out)
{
  if (std::fflush(Out) == 0 && !std::ferror(Out))
    return 0;
  NoteSystemReason(Out == stdout ? "standard output" : "standard error", "cannot be written");
  TellReason(ErrWriteOutput);
  return static_cast<int>(ErrWriteOutput);
}

// A refused command line: for a word that is no option the usage and the
// word, then the error line and the reason.
int Refused(unsigned ParseError, const ParsedCommandLine& Parsed)
{
  if (ParseError == ErrUnknownOption) {
    DisplayUsage(ConsoleOut);
    WriteConsoleText(ConsoleOut, ShownText(Parsed.UnknownWord) + "\n");
  }
  DisplayError(ParseError, ConsoleOut);
  std::fflush(ConsoleOut);
  TellReason(ParseError);
  return static_cast<int>(ParseError);
}

// Runs the operation the settings ask for and ends the run with its code.
int RunAndClose(const Settings& Run)
{
  const unsigned Error = Dispatch(Run);
  // The pool's threads end with the operation's work.
  StopWorkers();
  if (Error != ErrNone)
    DisplayError(Error, ConsoleOut);
  // Why the run failed, after what it printed: 28 and 29 are results.
  if (Error != ErrNone && Error != ErrFilesDiffer && Error != ErrFilesEqual) {
    std::fflush(ConsoleOut);
    TellReason(Error);
  }
  return static_cast<int>(Error);
}

}  // namespace

int main(int argc, char* argv[])
{
  ForgetRun();
  Settings Run;
  // The words live as long as the run: the settings refer to them.
  const std::vector<std::string> Words = CommandWords(argc, argv);
  std::vector<const char*> WordPointers;
  WordPointers.reserve(Words.size());
  for (const std::string& Word : Words)
    WordPointers.push_back(Word.c_str());
  argc = static_cast<int>(WordPointers.size());
  ClearSystemError();
  if (argc < 2) {
    std::fputs(Banner, stdout);
    DisplayUsage(stdout);
    return Printed(stdout);
  }
  WatchInterrupts();
  ApplyPageRule(Run);
  ParsedCommandLine Parsed;
  const unsigned ParseError = ParseCommandLine(argc, WordPointers.data(), Run, Parsed);
  // With the output on standard output, the program's own lines go to
  // standard error, from the banner on.
  if (ConsoleOnStandardError(Run))
    ConsoleOut = stderr;
  if (ParseError == ErrNone && Parsed.Outcome == ParseOutcome::ShowVersion) {
    std::fputs(VersionLine, stdout);
    return Printed(stdout);
  }
  if (!Run.QuietOpt)
    std::fputs(Banner, ConsoleOut);
  if (ParseError == ErrNone && Parsed.Outcome == ParseOutcome::ShowUsage) {
    DisplayUsage(ConsoleOut);
    return Printed(ConsoleOut);
  }
  // Numbers taken beyond their width, after the banner.
  std::fflush(ConsoleOut);
  for (const std::string& Warning : Parsed.Warnings)
    Warn("%s", Warning.c_str());
  if (ParseError != ErrNone)
    return Refused(ParseError, Parsed);
  return RunAndClose(Run);
}
