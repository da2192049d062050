// The lines on standard error that tell the user what went wrong and where.
// Standard output carries what scripts read (the banner, progress lines,
// echoed tokens, "Error:" lines, the CRC line); these lines come beside it,
// each beginning "Tovamar: ".
//
// The reason of a refusal is recorded where the fault is found and printed by
// main once the run has ended, after its "Error:" line. Warnings and the
// summary lines are printed when the file or the comparison they speak of
// is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/SystemMessage.h"

#if defined(__GNUC__) || defined(__clang__)
#define TOVAMAR_PRINTF(FormatAt, ArgsAt) __attribute__((format(printf, FormatAt, ArgsAt)))
#else
#define TOVAMAR_PRINTF(FormatAt, ArgsAt)
#endif

// Records why the run ends; the first reason recorded stays. Only the thread
// that runs the operation notes reasons (asserted where assertions are on:
// the sanitizer builds, and any build without NDEBUG).
void NoteReason(const char* Format, ...) TOVAMAR_PRINTF(1, 2);

// Notes "<Name>: <what the system said>" for a file the system refused,
// from the error number it gave (errno), or "<Name>: <Otherwise>" when it
// gave none.
void NoteFileReason(const char* Name, int SystemError, const char* Otherwise);

// Notes "<Name>: <what the system said>" for a call that failed with Error,
// or "<Name>: <Otherwise>" when the system said nothing.
void NoteFileError(const char* Name, const SystemError& Error, const char* Otherwise);

// Forgets what the system last said (errno, and GetLastError() on Windows),
// before calls whose failure NoteSystemReason then explains.
void ClearSystemError();

// Notes "<Name>: <what the system said>" for the call that failed just
// before (errno; on Windows GetLastError(), from FormatMessage), or
// "<Name>: <Otherwise>" when the system said nothing.
void NoteSystemReason(const char* Name, const char* Otherwise);

// Forgets the reason (for a new run in the same process); the calling
// thread becomes the one that notes them.
void ClearReason();

// Prints "Tovamar: <reason>" for a run that ended with Error, or, when no
// reason was recorded, the code's message. This and the lines below show their
// text as ShownText does.
void TellReason(unsigned Error);

// The message of a code without its line break.
std::string MessageOf(unsigned Error);

// Prints "Tovamar: warning: ..." and "Tovamar: ..." lines now.
void Warn(const char* Format, ...) TOVAMAR_PRINTF(1, 2);
void Tell(const char* Format, ...) TOVAMAR_PRINTF(1, 2);

// Text as the console may show it: each control character ($00-$1F, $7F)
// as \xHH, so that no name or token can move the cursor, set a window's
// title or forge a line; every other byte, UTF-8 included, as it is.
std::string ShownText(std::string_view Text);

// The name a file is shown by: as given on the command line.
const char* ShownName(const char* Name);
