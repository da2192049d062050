// Ctrl-C and its kin while an output is being written: the temporary file
// is removed, then the process ends as the interruption would have ended it
// (POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE; Windows: Ctrl-C,
// Ctrl-Break, closing the console). The handler runs on the main thread:
// worker threads block these signals. SIGXFSZ is ignored, so that a write
// past a file-size limit fails as a write.
#pragma once

#include <filesystem>

// Installs the handlers; an interruption the process was started to ignore
// stays ignored.
void WatchInterrupts();

// The file to remove when the run is interrupted; one at a time. It is
// process-wide because the handler of a signal has nothing else to reach.
void GuardTempFile(const std::filesystem::path& Path);

// No file to remove any more.
void ForgetTempFile();

// Between these two calls (they nest) an interruption waits, so that a
// temporary file is either still there to be removed or already in its
// target's place.
void HoldInterrupts();
void ReleaseInterrupts();
