// The local date and time to the millisecond, from the operating system
// (the random image file's seed).
#pragma once

struct LocalTime {
  int Year;         // e.g. 2026
  int Month;        // 1..12
  int Day;          // 1..31
  int Hour;         // 0..23
  int Minute;       // 0..59
  int Second;       // 0..59
  int Millisecond;  // 0..999
};

LocalTime ReadLocalClock();
