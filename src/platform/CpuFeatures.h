// Which vector instructions the hot loops may use. SSE2 is part of every
// x86-64 processor; elsewhere the plain loops run.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TOVAMAR_SSE2 1
#endif
