/*
 * Holds the process-wide console stream and resets it between runs.
 */
#include "files/Streams.h"

#include "messages/Diagnostics.h"

std::FILE* ConsoleOut = stdout;

void ForgetRun()
{
  ConsoleOut = stdout;
  ClearReason();
}
