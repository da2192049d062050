// Helpers shared by the unit tests: fresh settings for every test, and
// temporary streams standing in for input and output files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Globals.h"

// Settings as main leaves them before reading words: the default map.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetSettings();
    ApplyPageRule();
  }
  void TearDown() override
  {
    for (std::FILE** Stream : {&SRecInFile, &SRecInFile2, &SRecOutFile})
      if (*Stream != nullptr) {
        std::fclose(*Stream);
        *Stream = nullptr;
      }
    ResetSettings();
  }
};

// A temporary stream holding Text, positioned at its start.
inline std::FILE* StreamOf(const std::string& Text)
{
  std::FILE* F = std::tmpfile();
  std::fwrite(Text.data(), 1, Text.size(), F);
  std::rewind(F);
  return F;
}

// Everything written to F so far.
inline std::string ContentsOf(std::FILE* F)
{
  std::fflush(F);
  std::rewind(F);
  std::string Text;
  char Chunk[4096];
  std::size_t Got;
  while ((Got = std::fread(Chunk, 1, sizeof Chunk, F)) != 0)
    Text.append(Chunk, Got);
  return Text;
}
