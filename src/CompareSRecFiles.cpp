#include "CompareSRecFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Errors.h"
#include "FileReplace.h"
#include "FlashImage.h"
#include "Globals.h"
#include "InputFiles.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "PageLayout.h"

namespace {

void WriteReportHead(OutputBuffer& Out)
{
  std::string Head = "File 1: ";
  Head += InFileNameP;
  Head += "\r\nFile 2: ";
  Head += InFileName2P;
  Head += "\r\n\r\n"
          "File 1 Address  File 1 Data    File 2 Address  File 2 Data\r\n"
          "--------------  -----------    --------------  -----------\r\n";
  Out.Write(Head.data(), Head.size());
}

char* PutBlanks(char* Out, int Count)
{
  std::memset(Out, ' ', static_cast<std::size_t>(Count));
  return Out + Count;
}

// "$PP:WWWW" with the page's low 8 bits.
char* PutPageWindow(char* Out, std::uint32_t A)
{
  *Out++ = '$';
  Out = PutHex8(Out, PageOf(A) & MaxPage);
  *Out++ = ':';
  return PutHex16(Out, WindowAddrOf(A));
}

char* PutAddress(char* Out, std::uint32_t A)
{
  *Out++ = '$';
  return PutHex32(Out, A);
}

char* PutDataByte(char* Out, std::uint8_t Byte)
{
  *Out++ = '$';
  return PutHex8(Out, Byte);
}

}  // namespace

void WriteDifferenceLine(OutputBuffer& Out, std::uint32_t A, std::uint8_t Byte1, std::uint8_t Byte2, bool Banked)
{
  char* Start = Out.Reserve(80);
  char* P = Start;
  if (Banked) {
    P = PutPageWindow(PutBlanks(P, 3), A);
    P = PutDataByte(PutBlanks(P, 9), Byte1);
    P = PutPageWindow(PutBlanks(P, 11), A);
    P = PutDataByte(PutBlanks(P, 9), Byte2);
  } else {
    P = PutAddress(PutBlanks(P, 2), A);
    P = PutDataByte(PutBlanks(P, 9), Byte1);
    P = PutAddress(PutBlanks(P, 10), A);
    P = PutDataByte(PutBlanks(P, 9), Byte2);
  }
  *P++ = '\r';
  *P++ = '\n';
  Out.Commit(P);
}

unsigned CompareSRecFiles()
{
  bool DataDifference = false;
  if (unsigned Error = OpenInputFile(InFileNameP, SRecInFile))
    return Error;
  if (unsigned Error = OpenInputFile(InFileName2P, SRecInFile2))
    return Error;
  // The report must never take the place of a file being compared.
  // A report on standard output replaces nothing.
  if (OutputFileName != StandardStreamName &&
      (SameFile(OutputFileName.c_str(), InFileNameP) || SameFile(OutputFileName.c_str(), InFileName2P)))
    return ErrReportIsInput;

  FlashImage Image1;
  if (unsigned Error = LoadNewImage(Image1, SRecInFile, InFileNameP, InputBanked != 0, false))
    return Error;
  FlashImage Image2;
  if (unsigned Error = LoadNewImage(Image2, SRecInFile2, InFileName2P, CompareLinear == 0, false))
    return Error;

  // Chunks that neither file wrote are equal (both hold the fill byte);
  // elsewhere equal runs are skipped a slice at a time, and only differing
  // bytes are looked at singly.
  constexpr std::size_t Slice = 4096;
  std::unique_ptr<OutputBuffer> Report;
  for (std::size_t Index = 0; Index < Image1.ChunkCount(); ++Index) {
    if (Image1.Chunk(Index) == nullptr && Image2.Chunk(Index) == nullptr)
      continue;
    const std::size_t Base = Index << FlashImage::ChunkShift;
    const std::size_t Size = Image1.ChunkSize(Index);
    const std::uint8_t* Bytes1 = Image1.View(Base, Size, nullptr);
    const std::uint8_t* Bytes2 = Image2.View(Base, Size, nullptr);
    for (std::size_t Offset = 0; Offset < Size; Offset += Slice) {
      const std::size_t Length = Size - Offset < Slice ? Size - Offset : Slice;
      if (std::memcmp(Bytes1 + Offset, Bytes2 + Offset, Length) == 0)
        continue;
      for (std::size_t I = Offset; I < Offset + Length; ++I) {
        if (Bytes1[I] == Bytes2[I])
          continue;
        if (!DataDifference) {
          DataDifference = true;
          if (unsigned Error = OpenOutputFile())
            return Error;
          Report = std::make_unique<OutputBuffer>(SRecOutFile);
          if (!Report->Ready())
            return ErrOutOfMemory;
          WriteReportHead(*Report);
        }
        WriteDifferenceLine(*Report, MapStartAddr + static_cast<std::uint32_t>(Base + I), Bytes1[I], Bytes2[I],
                            OutputBanked != 0);
      }
    }
  }
  if (!DataDifference)
    return ErrFilesEqual;
  if (unsigned Error = Report->Flush())
    return Error;
  if (unsigned Error = CommitOutputFile())
    return Error;
  return ErrFilesDiffer;
}
