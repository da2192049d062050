// The steps both conversions have in common: load the whole input file into an
// image, and only then create the output file and write the image to it.
#pragma once

#include "operations/RunRules.h"

struct ConversionSteps {
  bool Echo;              // echo the token of a record outside the map
  bool OffsetByMapStart;  // the load adds the map's start to the load offset (-lp)
  AddrHook Hook;          // address hook for linear output, or null
};

[[nodiscard]] unsigned ConvertImageFile(const Settings& Run, const ConversionSteps& Steps);
