// A large input file read whole into memory, so that several threads can
// read it in pieces. It is read, not mapped: a file that another process
// shortens meanwhile is read as far as it goes, and a read error is an
// error, never a fault. The read itself is spread over threads, each taking
// its own stretch of the file with a positioned read (pread, or ReadFile at
// an offset on Windows). Where a file cannot be read this way (a pipe, a
// device, a small file) or its memory cannot be had, the caller reads it as
// a stream instead.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

class InputText {
public:
  enum class Outcome {
    Read,       // Text() holds the file from the stream's position on
    NotTaken,   // read it as a stream: not a regular file, smaller than asked, or no memory
    ReadError,  // the file could not be read
  };

  // Reads the regular file behind Stream, from the stream's position (no
  // byte of it read yet) to its end, on up to Threads threads, when it holds
  // at least MinBytes bytes.
  Outcome Read(std::FILE* Stream, std::size_t MinBytes, unsigned Threads);

  std::string_view Text() const { return {Buffer.get(), Size}; }

private:
  std::unique_ptr<char[]> Buffer;
  std::size_t Size = 0;
};
