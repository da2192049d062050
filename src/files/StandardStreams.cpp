/*
 * Only Windows tells binary streams from text; elsewhere this does nothing.
 */
#include "files/StandardStreams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void UseBinaryMode(std::FILE* Stream)
{
#ifdef _WIN32
  _setmode(_fileno(Stream), _O_BINARY);
#else
  (void)Stream;
#endif
}
