// Conversion of a banked S-record file, the program's default job.
#pragma once

#include "Globals.h"

[[nodiscard]] unsigned QuorvelConvert(const Settings& Run);
