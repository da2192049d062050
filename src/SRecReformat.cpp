/*
 * Runs ConvertImageFile, with RemapLinearPaged as the address hook only under LinearPaged.
 */
#include "SRecReformat.h"

#include "operations/ImageConversion.h"

unsigned SRecReformat(const Settings& Run)
{
  ConversionSteps Steps{true, Run.LinearPaged != 0, Run.LinearPaged ? RemapLinearPaged : nullptr};
  return ConvertImageFile(Run, Steps);
}
