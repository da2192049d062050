#include "QuorvelConvert.h"

#include "operations/ImageConversion.h"

unsigned QuorvelConvert()
{
  // Banked addresses are never remapped, and a record outside the map is
  // refused without its token.
  ConversionSteps Steps{false, false, nullptr};
  return ConvertImageFile(Steps);
}
