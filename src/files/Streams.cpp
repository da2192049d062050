#include "files/Streams.h"

#include "messages/Diagnostics.h"

std::FILE* ConsoleOut = stdout;
std::FILE* SRecInFile = nullptr;
std::FILE* SRecInFile2 = nullptr;
std::vector<std::FILE*> AddInFiles;
std::FILE* SRecOutFile = nullptr;

void ForgetStreams()
{
  ConsoleOut = stdout;
  SRecInFile = nullptr;
  SRecInFile2 = nullptr;
  AddInFiles.clear();
  SRecOutFile = nullptr;
}

void ForgetRun()
{
  ClearReason();
  ForgetStreams();
}
