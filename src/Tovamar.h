// The program's entry point: banner, command line, one operation, exit status.
#pragma once

// Printed first in every run.
inline constexpr char Banner[] = "\nTovamar v1.0.18\n\n";
