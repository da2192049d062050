// Helpers shared by the unit tests: fresh settings for every test,
// temporary streams standing in for input and output files, a map, and
// text loaded into an image and an image written out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CRC32.h"
#include "RunSupport.h"

// Settings as main leaves them before reading words (the default map), in
// Run, which each test changes as its command line would.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ForgetRun();
    Run = DefaultSettings();
  }
  void TearDown() override { ForgetRun(); }
  Settings Run;
};

// A new, empty temporary stream. Without one no test can go on: the run stops.
inline std::FILE* TempStream()
{
  std::FILE* F = std::tmpfile();
  if (F == nullptr) {
    std::perror("tmpfile");
    std::abort();
  }
  return F;
}

// A name in the temporary folder that no other test run uses.
inline std::filesystem::path UniqueTempPath(const std::string& Stem)
{
  static std::mt19937_64 Random(
      std::random_device{}() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::filesystem::temp_directory_path() / (Stem + "-" + std::to_string(Random()));
}

// Every byte of an image, written or not.
inline std::vector<std::uint8_t> BytesOf(const ImageStore& Image)
{
  std::vector<std::uint8_t> Bytes(Image.Size());
  for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index) {
    const std::size_t Base = Index << ImageStore::ChunkShift;
    const std::uint8_t* Chunk = Image.View(Base, Image.ChunkSize(Index), nullptr);
    std::copy(Chunk, Chunk + Image.ChunkSize(Index), Bytes.begin() + static_cast<std::ptrdiff_t>(Base));
  }
  return Bytes;
}

// An image of the settings' map holding Bytes (as many as the map has).
inline void WriteAll(ImageStore& Image, const Settings& Run, const std::vector<std::uint8_t>& Bytes)
{
  ASSERT_EQ(NewImage(Image, Run), 0u);
  ASSERT_EQ(Bytes.size(), Image.Size());
  ASSERT_TRUE(Image.Write(0, Bytes.data(), Bytes.size()));
}

// A temporary stream holding Text, positioned at its start.
inline std::FILE* StreamOf(const std::string& Text)
{
  std::FILE* F = TempStream();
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

// A map from Start to End.
inline void UseMap(Settings& Run, std::uint32_t Start, std::uint32_t End)
{
  Run.MapStartAddr = Start;
  Run.MapEndAddr = End;
  ApplyAddressRule(Run);
}

// Text loaded token by token into a fresh image of the settings' map, as a
// lone file read from a stream: the code, and what the load printed on
// standard output (echoed tokens).
struct LoadResult {
  unsigned Code;
  std::string Printed;
};

inline LoadResult LoadInto(ImageStore& Image, const Settings& Run, const std::string& Text,
                           Addressing How = Addressing::Linear, bool Echo = true)
{
  std::FILE* In = StreamOf(Text);
  EXPECT_EQ(NewImage(Image, Run), 0u);
  testing::internal::CaptureStdout();
  const unsigned Code = LoadStream(Image, Run, In, How, Echo);
  LoadResult Result{Code, testing::internal::GetCapturedStdout()};
  std::fclose(In);
  return Result;
}

// What the output of Image is, with the settings.
inline std::string Emitted(const ImageStore& Image, const Settings& Run, AddrHook Hook = nullptr)
{
  std::FILE* Out = TempStream();
  EXPECT_EQ(WriteOut(Image, Run, Out, Hook), 0u);
  std::string Text = ContentsOf(Out);
  std::fclose(Out);
  return Text;
}

// The -crc line's CRC as its definition gives it: CRC32Tbl, one byte a
// step, from $FFFFFFFF, complemented at the end.
inline std::uint32_t DefinedCRC32(const std::uint8_t* Data, std::size_t Bytes)
{
  std::uint32_t CRC = 0xFFFFFFFFu;
  for (std::size_t I = 0; I < Bytes; ++I)
    CRC = (CRC << 8) ^ CRC32Tbl[(CRC >> 24) ^ Data[I]];
  return CRC ^ 0xFFFFFFFFu;
}
