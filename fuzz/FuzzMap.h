// The map of a load target taken from the fuzzer's input: the pages, then
// a flags byte whose bit 0 chooses the page rule or a linear map of up to
// 128 KiB from a fuzzed start.
#pragma once

#include <cstdint>

#include "FuzzInput.h"
#include "RunSupport.h"

// Fresh settings with the fuzzed map; Flags gets the flags byte.
inline Settings FuzzedMap(FuzzInput& Input, std::uint8_t& Flags)
{
  ForgetRun();
  Settings Run = DefaultSettings();
  Run.NumBanks = 1 + Input.Byte() % 16;
  Run.PPAGEBase = Input.Byte();
  Flags = Input.Byte();
  if (Flags & 1) {
    ApplyPageRule(Run);
  } else {
    Run.MapStartAddr = Input.Word();
    Run.MapEndAddr = Run.MapStartAddr + Input.Word() % 0x20000u;
    if (Run.MapEndAddr < Run.MapStartAddr)
      Run.MapEndAddr = 0xFFFFFFFFu;
    ApplyAddressRule(Run);
  }
  return Run;
}
