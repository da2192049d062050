#include "Globals.h"

std::uint8_t ForceS2 = 0;
std::uint32_t NumBanks = 8;
std::uint32_t PPAGEBase = 0;
std::uint8_t OutputBanked = 0;
std::uint8_t InputBanked = 1;
std::uint8_t CompareLinear = 0;
std::uint8_t CompareBanked = 0;
std::uint8_t ReformatOpt = 0;
std::uint8_t RandomFillOpt = 0;
std::uint8_t LinearPaged = 0;
std::uint8_t CalcCRC32Opt = 0;
std::uint32_t LoadOffset = 0;
std::uint8_t SRecBlockSize = 32;
std::uint8_t MapFillByte = 0xFF;
std::uint8_t ErasedState = 0xFF;
std::uint8_t LoFixedPageOpt = 0;
std::uint32_t LoFixedPage = 0;
std::uint8_t StrictOpt = 0;
const char* InFileNameP = nullptr;
const char* InFileName2P = nullptr;
std::string OutputFileName = "Out.S19";
std::uint32_t MapSize = 0;
std::uint32_t MapEndAddr = 0;
std::uint32_t MapStartAddr = 0;

std::FILE* SRecInFile = nullptr;
std::FILE* SRecInFile2 = nullptr;
std::FILE* SRecOutFile = nullptr;

void ApplyPageRule()
{
  MapStartAddr = PPAGEBase * 0x4000u;
  MapSize = NumBanks * 0x4000u;
  MapEndAddr = MapStartAddr + MapSize - 1u;
}

void ApplyAddressRule()
{
  MapSize = MapEndAddr - MapStartAddr + 1u;
}

void ResetSettings()
{
  ForceS2 = 0;
  NumBanks = 8;
  PPAGEBase = 0;
  OutputBanked = 0;
  InputBanked = 1;
  CompareLinear = 0;
  CompareBanked = 0;
  ReformatOpt = 0;
  RandomFillOpt = 0;
  LinearPaged = 0;
  CalcCRC32Opt = 0;
  LoadOffset = 0;
  SRecBlockSize = 32;
  MapFillByte = 0xFF;
  ErasedState = 0xFF;
  LoFixedPageOpt = 0;
  LoFixedPage = 0;
  StrictOpt = 0;
  InFileNameP = nullptr;
  InFileName2P = nullptr;
  OutputFileName = "Out.S19";
  MapSize = 0;
  MapEndAddr = 0;
  MapStartAddr = 0;
  SRecInFile = nullptr;
  SRecInFile2 = nullptr;
  SRecOutFile = nullptr;
}
