// The settings of a run handed to the image's procedures as an operation
// hands them, for the tests, the fuzzers and the micro-benchmarks, which
// drive single steps: an image of the map, one stream loaded, the image
// written to a stream, one banked token read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "Globals.h"
#include "Utils.h"
#include "files/Streams.h"
#include "image/ImageInfo.h"
#include "load/ParallelLoad.h"
#include "operations/RunRules.h"
#include "pages/LinearPaged.h"
#include "platform/Workers.h"

// Settings as main has them before it reads a word: the default map.
inline Settings DefaultSettings()
{
  Settings Run;
  ApplyPageRule(Run);
  return Run;
}

// An image of the settings' map.
[[nodiscard]] inline unsigned NewImage(ImageStore& Image, const Settings& Run, bool Fill = true)
{
  return AllocImage(Image, MapRulesOf(Run), Fill);
}

// One stream loaded into the image as a lone file with no name.
[[nodiscard]] inline unsigned LoadStream(ImageStore& Image, const Settings& Run, std::FILE* Stream, Addressing How,
                                         bool Echo)
{
  ImageFiles Files;
  return LoadImage(Image, Stream, LoadRulesOf(Run, How, Echo), Files);
}

// The image written to Stream (named "output" in a reason) with the
// settings' rules and Hook, in order, on WorkerCount() threads.
[[nodiscard]] inline unsigned WriteOut(const ImageStore& Image, const Settings& Run, std::FILE* Stream,
                                       AddrHook Hook = nullptr)
{
  return EmitImage(Image, EmitRulesOf(Run, Hook), Stream, "output", WorkerCount(), -1);
}

// One token through the banked reader over the settings' pages.
[[nodiscard]] inline unsigned ReadBankedToken(const Settings& Run, SRecDataRec& SRecData, std::string_view Token)
{
  return ReadBankedSRec(BankRulesOf(Run), SRecData, Token);
}

// The -lp move of one address over the settings' map.
inline std::uint32_t LinearPagedMove(const Settings& Run, std::uint32_t A)
{
  return RemapLinearPaged(A, Run.MapStartAddr, Run.MapEndAddr);
}

// Text in memory loaded into Image as a lone file, in Pieces pieces on the
// pool's threads (1: a first reading on this thread; 0: token by token).
[[nodiscard]] inline unsigned LoadTextInPieces(ImageStore& Image, std::string_view Text, const LoadRules& Rules,
                                               unsigned Pieces)
{
  FileReport Report;
  ImageFiles Files;
  return LoadSource(Image, TextSource(Text), Rules, Pieces, Report, Files);
}

// The whole of -info's text: the layout, then the blocks.
inline std::string ImageInfoText(const ImageStore& Image, const InfoRules& Rules)
{
  return ImageLayoutText(Rules, Image.Size()) + ImageBlocksText(Image, Rules);
}

// Lines that are the records' text, one after another from At.
struct SRecordText {
  char* At;
  template <char Type>
  void Record(std::uint32_t Address, const std::uint8_t* Data, std::uint8_t Count)
  {
    At = PutSRecord<Type>(At, Address, Data, Count);
  }
};

// One block as linear record lines (DumpSRec) from Out: the end of what
// was written.
inline char* FormatLinearSRec(char* Out, std::uint32_t LoadAddr, std::uint8_t SRecBytes, const std::uint8_t* SRecData,
                              bool OnlyS2)
{
  SRecordText Text{Out};
  DumpSRec(Text, LoadAddr, SRecBytes, SRecData, OnlyS2);
  return Text.At;
}

// One block as a banked S2 line (DumpBankedSRec).
inline char* FormatBankedSRec(char* Out, std::uint32_t LoadAddr, std::uint8_t SRecBytes, const std::uint8_t* SRecData)
{
  SRecordText Text{Out};
  DumpBankedSRec(Text, LoadAddr, SRecBytes, SRecData);
  return Text.At;
}
