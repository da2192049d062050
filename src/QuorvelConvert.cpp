#include "QuorvelConvert.h"

#include "operations/ImageConversion.h"

unsigned QuorvelConvert(const Settings& Run)
{
  // Banked addresses are never remapped, and a record outside the map is
  // refused without its token.
  ConversionSteps Steps{false, false, nullptr};
  return ConvertImageFile(Run, Steps);
}
