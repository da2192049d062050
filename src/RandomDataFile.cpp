/*
 * Writes an image of pseudo-random bytes to the output file. The local clock, reduced to 32 bits,
 * seeds one generator, which fills the image chunk by chunk in ascending order. Sums, exclusions
 * and the page-zero check follow, and the first step to return an error ends the run before the
 * commit.
 */
#include "RandomDataFile.h"

#include <cstdio>

#include "Errors.h"
#include "files/OutputFile.h"
#include "operations/RunRules.h"
#include "platform/Workers.h"

std::uint32_t ClockSeed(const LocalTime& Time)
{
  static const std::uint32_t MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::uint32_t Years = static_cast<std::uint32_t>(Time.Year - 1970);
  // Counts the leap days already past, this year's only from March on: February 1972 gives
  // (2+1+0)/4 = 0, March 1972 gives (2+1+1)/4 = 1.
  const std::uint32_t LeapDays = (Years + 1u + (Time.Month > 2 ? 1u : 0u)) / 4u;
  std::uint32_t Days = Years * 365u + LeapDays + static_cast<std::uint32_t>(Time.Day - 1);
  for (int M = 1; M < Time.Month && M <= 12; ++M)
    Days += MonthDays[M - 1];
  std::uint32_t Value = Days * 24u + static_cast<std::uint32_t>(Time.Hour);
  Value = Value * 60u + static_cast<std::uint32_t>(Time.Minute);
  Value = Value * 60u + static_cast<std::uint32_t>(Time.Second);
  // Milliseconds since 1970 exceed 32 bits, so the unsigned product wraps; a seed needs no exact
  // time.
  return Value * 1000u + static_cast<std::uint32_t>(Time.Millisecond);
}

void RandomGenerator::Fill(std::uint8_t* Data, std::size_t Bytes)
{
  for (std::size_t I = 0; I < Bytes; ++I)
    Data[I] = static_cast<std::uint8_t>(Draw());
}

unsigned GenRandomDataFile(const Settings& Run)
{
  const WorkRules Rules = WorkRulesOf(Run);
  if (unsigned Error = CheckOutputStart(Run, Rules))
    return Error;
  OutputFile Output;
  if (unsigned Error = Output.Open(Run.OutputFileName))
    return Error;
  ImageStore Image;
  // Declared after Image, so it is destroyed before Image on every return.
  const WorkersEndFirst Workers;
  // Every byte is drawn below, so the fill would be wasted.
  if (unsigned Error = AllocImage(Image, Rules.Map, false))
    return Error;
  RandomGenerator Generator(ClockSeed(ReadLocalClock()));
  for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index)
    Generator.Fill(Image.ChunkForWriting(Index), Image.ChunkSize(Index));
  if (unsigned Error = PlaceSums(Image, Rules.Sums))
    return Error;
  ExcludeFromImage(Image, Rules.Map.MapStart, Run.Excludes);
  if (unsigned Error = CheckBankedPageZero(Image, Rules.PageZero))
    return Error;
  if (unsigned Error = WriteToOutput(Image, Rules.Emit, Output))
    return Error;
  return Output.Commit();
}
