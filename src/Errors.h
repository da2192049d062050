// Error codes, their messages, and DisplayError.
#pragma once

#include <cstdint>
#include <cstdio>

// Every operation and every procedure below it returns one of these codes;
// 0 is success, 28 and 29 are the two results of a comparison.
enum : unsigned {
  ErrNone = 0,
  ErrBadOption = 1,
  ErrS2Twice = 2,
  ErrReformatTwice = 3,
  ErrEndBeforeStart = 4,
  ErrBlockSize = 5,
  ErrNoInputFile = 6,
  ErrOpenOutput = 7,
  ErrOpenInput = 8,
  ErrNotInMap = 9,
  // 10, "Must Specify A Memory Map Before the -rf Option", is never raised.
  ErrMapBeforeF = 11,
  ErrMapBeforeEs = 12,
  ErrStartAddr = 13,
  ErrEndAddr = 14,
  ErrMBlockSize = 15,
  ErrFillByte = 16,
  ErrErasedByte = 17,
  ErrMapBeforeOf = 18,
  ErrLoadOffset = 19,
  ErrBNotFirstMap = 20,
  ErrNumBanks = 21,
  ErrPPAGEBase = 22,
  ErrBankAddress = 23,
  ErrOutOfMemory = 24,
  ErrClTwice = 25,
  ErrCbTwice = 26,
  ErrClAndCb = 27,
  ErrFilesDiffer = 28,
  ErrFilesEqual = 29,
  ErrShortRecord = 30,
  ErrWriteOutput = 31,
  ErrBankedAbove3FFFFF = 32,
  ErrUnknownOption = 33,
  ErrReportIsInput = 34,
  ErrLoFixedPage = 35,
  ErrMalformedRecord = 36,
  ErrChecksum = 37,
  ErrNoDataRecords = 38,
  ErrNoTermination = 39,
  ErrNoSRecords = 40,
  ErrOverwrite = 41,
  ErrWindowRange = 42,
  ErrWindowPage = 43,
  ErrOutputOffset = 44,
  ErrOffsetWithBanked = 45,
  ErrOffsetWrapsMap = 46,
  // 47 has no message.
  ErrSumMethod = 48,
  ErrSumAddress = 49,
  ErrSumOutsideMap = 50,
  ErrSumOverlap = 51,
  ErrSumPlaceHoldsData = 52,
  ErrFormatWithBanked = 53,
  ErrPageZeroUnderWin = 54,
  ErrLpOverlap = 55,
  ErrBadElf = 56,
  ErrExcludeRange = 57,
  ErrHeaderText = 58,
  ErrStartAddress = 59,
  ErrLastCode = ErrStartAddress,  // the message table holds an entry for each code up to this one
};

extern const char* const ErrorString[];
extern const std::int32_t MaxError;
extern const char* const BadError;

// Prints "Error:(n) message" for a known code, "Invalid Error Number" for
// any other, on Out (the console); adds no line break of its own.
void DisplayError(std::uint32_t ErrorNumber, std::FILE* Out);
