// The program's entry point: banner, command line, one operation, exit status.
#pragma once

// The program's version comes from the build (the project's version).
#ifndef TOVAMAR_VERSION
#error "TOVAMAR_VERSION must be defined by the build"
#endif

// Printed first in every run.
inline constexpr char Banner[] = "\nTovamar v" TOVAMAR_VERSION "\n\n";

// What -version prints.
inline constexpr char VersionLine[] = "Tovamar v" TOVAMAR_VERSION "\n";
