// The command-line words read into the settings, with every check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Globals.h"

// Reads a number word in base 10 or 16 the way strtoul does with 32-bit
// results: leading white space, one sign (a minus negates modulo 2^32), an
// optional 0x in base 16, saturation at $FFFFFFFF. True only when the
// conversion ends at the word's end after at least one digit (the empty
// word is no number).
// Beyond32, when given, tells whether the number was beyond 32 bits.
bool ReadNumberWord(const char* Word, int Base, std::uint32_t& Value, bool* Beyond32 = nullptr);

enum class ParseOutcome { Run, ShowUsage, ShowVersion };

struct ParsedCommandLine {
  ParseOutcome Outcome = ParseOutcome::Run;
  const char* UnknownWord = nullptr;  // for ErrUnknownOption: the word that matched no option
  // The numbers beyond their setting's width, each taken as the rules say:
  // "-f 100: more than 8 bits, taken as $00".
  std::vector<std::string> Warnings;
};

// Reads words 1 to argc-1. 0 with the outcome (ShowUsage for a help word:
// -h, -?, -help, --help, /?; ShowVersion for -version and --version), or the
// code of the first refused word (the outcome then means nothing), with
// the reason recorded. For a word that matches no option the code is
// ErrUnknownOption and UnknownWord refers to that word.
[[nodiscard]] unsigned ParseCommandLine(int argc, const char* const argv[], Settings& Run, ParsedCommandLine& Parsed);

// The usage text, made from the option table: a line for every option.
std::string UsageText();

// Every word of the option table (the help words included), for the
// completion's check.
std::vector<std::string> OptionWords();
