// Conversion of a banked S-record file, the program's default job.
#pragma once

[[nodiscard]] unsigned QuorvelConvert();
