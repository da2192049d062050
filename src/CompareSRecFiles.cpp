#include "CompareSRecFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Errors.h"
#include "codec/OutputBuffer.h"
#include "files/InputFiles.h"
#include "files/OutputFile.h"
#include "files/Streams.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "operations/RunRules.h"
#include "pages/PageLayout.h"
#include "platform/NativeNames.h"
#include "platform/Workers.h"

namespace {

void WriteReportHead(OutputBuffer& Out, const Settings& Run)
{
  std::string Head = "File 1: ";
  Head += Run.InFileNameP;
  Head += "\r\nFile 2: ";
  Head += Run.InFileName2P;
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

// The differing bytes in ranges of adjacent addresses, for the line on
// standard error: their count, and the first ranges.
class DifferenceSummary {
public:
  explicit DifferenceSummary(bool Banked) : Banked(Banked) {}

  // The next differing address (they come in rising order).
  void Add(std::uint32_t A)
  {
    if (Bytes++ == 0 || A != Last + 1) {
      if (Ranges < ShownRanges)
        First[Ranges] = A;
      ++Ranges;
    }
    if (Ranges <= ShownRanges)
      End[Ranges - 1] = A;
    Last = A;
  }

  // The line on standard error.
  void Print() const
  {
    std::string Shown;
    for (std::uint64_t R = 0; R < Ranges && R < ShownRanges; ++R) {
      if (R != 0)
        Shown += ", ";
      Shown += Address(First[R]) + "-" + Address(End[R]);
    }
    if (Ranges > ShownRanges)
      Shown += ", ...";
    Tell("%s %s in %s: %s", Counted(Bytes, "byte", "bytes").c_str(), Bytes == 1 ? "differs" : "differ",
         Counted(Ranges, "range", "ranges").c_str(), Shown.c_str());
  }

private:
  static constexpr std::uint64_t ShownRanges = 8;

  // An image address, or page and window as the report shows them with -ob.
  std::string Address(std::uint32_t A) const
  {
    if (!Banked)
      return HexValue(A);
    char Text[16];
    *PutPageWindow(Text, A) = '\0';
    return Text;
  }

  bool Banked;
  std::uint64_t Bytes = 0;
  std::uint64_t Ranges = 0;
  std::uint32_t Last = 0;
  std::uint32_t First[ShownRanges] = {};
  std::uint32_t End[ShownRanges] = {};
};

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

namespace {

// Calls Differ(Offset, Byte1, Byte2) for every image offset at which the
// two images hold different bytes, in rising order, until it gives a code:
// 0, or that code. Chunks that neither file wrote are equal (both hold the
// fill byte); elsewhere equal chunks are passed over at once, and only
// differing bytes are looked at singly.
template <class Visit>
unsigned ForEachDifference(const ImageStore& Image1, const ImageStore& Image2, Visit&& Differ)
{
  for (std::size_t Index = 0; Index < Image1.ChunkCount(); ++Index) {
    if (Image1.Chunk(Index) == nullptr && Image2.Chunk(Index) == nullptr)
      continue;
    const std::size_t Base = Index << ImageStore::ChunkShift;
    const std::size_t Size = Image1.ChunkSize(Index);
    const std::uint8_t* Bytes1 = Image1.View(Base, Size, nullptr);
    const std::uint8_t* Bytes2 = Image2.View(Base, Size, nullptr);
    if (std::memcmp(Bytes1, Bytes2, Size) == 0)
      continue;
    for (std::size_t I = 0; I < Size; ++I)
      if (Bytes1[I] != Bytes2[I])
        if (unsigned Error = Differ(Base + I, Bytes1[I], Bytes2[I]))
          return Error;
  }
  return ErrNone;
}

// The difference report, created at the first difference: its head, then
// a line for every differing byte, and the summary on standard error.
class DifferenceReport {
public:
  DifferenceReport(const Settings& Run, InputFiles& Inputs) : Run(Run), Inputs(Inputs), Summary{Run.OutputBanked != 0}
  {
  }

  unsigned Add(std::uint32_t A, std::uint8_t Byte1, std::uint8_t Byte2)
  {
    if (!Out) {
      if (unsigned Error = Output.Open(Run.OutputFileName))
        return Error;
      Out = std::make_unique<OutputBuffer>(Output.SRecOutFile);
      if (!Out->Ready())
        return ErrOutOfMemory;
      WriteReportHead(*Out, Run);
    }
    WriteDifferenceLine(*Out, A, Byte1, Byte2, Run.OutputBanked != 0);
    Summary.Add(A);
    return ErrNone;
  }

  // The comparison's result: 29 when nothing differed, 28 once the report
  // is complete, or the code of a report that could not be written.
  unsigned Finish()
  {
    if (!Out)
      return ErrFilesEqual;
    if (unsigned Error = Out->Flush()) {
      NoteFileReason(Output.WriteName().c_str(), Out->SystemError(), "cannot be written");
      return Error;
    }
    if (unsigned Error = Output.Commit(&Inputs))
      return Error;
    Summary.Print();
    return ErrFilesDiffer;
  }

private:
  const Settings& Run;
  InputFiles& Inputs;
  OutputFile Output;
  std::unique_ptr<OutputBuffer> Out;
  DifferenceSummary Summary;
};

// The report must never take the place of a file being read, whatever
// name leads to it (standard input included): 0, or ErrReportIsInput. A
// report on standard output replaces nothing.
unsigned CheckReportIsNoInput(const Settings& Run, const InputFiles& Inputs)
{
  if (Run.OutputFileName == StandardStreamName)
    return ErrNone;
  const char* Report = Run.OutputFileName.c_str();
  bool Input = NamesOpenFile(Report, Inputs.SRecInFile) || NamesOpenFile(Report, Inputs.SRecInFile2);
  for (std::FILE* Added : Inputs.AddInFiles)
    Input = Input || NamesOpenFile(Report, Added);
  if (!Input)
    return ErrNone;
  NoteReason("%s: the report would take the place of a file being compared", Report);
  return ErrReportIsInput;
}

}  // namespace

unsigned CompareSRecFiles(const Settings& Run)
{
  const WorkRules Rules = WorkRulesOf(Run);
  LoadRules Second = LoadRulesOf(Run, Run.CompareLinear ? Addressing::Linear : Addressing::Banked, false);
  Second.Name = Run.InFileName2P;
  // A linear file written with -oo is read back at the addresses it was written from.
  Second.LoadOffset -= Run.CompareLinear && Run.OutputOffsetOpt ? Run.OutputOffset : 0;
  InputFiles Inputs;
  if (unsigned Error = CheckExcludeRanges(Run.Excludes, Run.MapStartAddr, Run.MapEndAddr))
    return Error;
  if (unsigned Error = Inputs.Open(Run.InFileNameP, Run.AddFileNames, Run.InFileName2P))
    return Error;
  if (unsigned Error = CheckReportIsNoInput(Run, Inputs))
    return Error;
  ImageStore Image1, Image2;
  const WorkersEndFirst Workers;
  ImageLoad Loaded;
  if (unsigned Error = LoadInputImage(Image1, Rules, Inputs, Loaded))
    return Error;
  if (unsigned Error = LoadFileImage(Image2, Rules.Map, Inputs.SRecInFile2, Second))
    return Error;
  // Both files lose the ranges' data before they are compared.
  ExcludeFromImage(Image1, Run.MapStartAddr, Run.Excludes);
  ExcludeFromImage(Image2, Run.MapStartAddr, Run.Excludes);
  DifferenceReport Report(Run, Inputs);
  if (unsigned Error =
          ForEachDifference(Image1, Image2, [&](std::size_t Offset, std::uint8_t Byte1, std::uint8_t Byte2) {
            return Report.Add(Run.MapStartAddr + static_cast<std::uint32_t>(Offset), Byte1, Byte2);
          }))
    return Error;
  return Report.Finish();
}
