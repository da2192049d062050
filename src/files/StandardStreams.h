// Standard input and output as the program's files: read and written in
// binary, so that Windows turns no line break into another.
#pragma once

#include <cstdio>

// Switches a standard stream to binary reading or writing.
void UseBinaryMode(std::FILE* Stream);
