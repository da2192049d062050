// A large write buffer in front of an output file. Records and report lines
// are encoded straight into it, and it reaches the file in big writes. A
// buffer with no file keeps all that is written to it (growing as needed),
// for a thread that encodes one piece of an output while others encode the
// rest; the piece then goes to the file with WriteTo.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

class OutputBuffer {
public:
  static constexpr std::size_t DefaultCapacity = std::size_t{1} << 20;

  explicit OutputBuffer(std::FILE* File, std::size_t Capacity = DefaultCapacity);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Room for at least Bytes characters (with a file, Bytes must not exceed
  // the capacity);
  // Commit then says how many of them were written.
  char* Reserve(std::size_t Bytes)
  {
    if (Capacity - Used < Bytes)
      MakeRoom(Bytes);
    return Buffer.get() + Used;
  }
  void Commit(std::size_t Bytes) { Used += Bytes; }
  void Commit(const char* End) { Used = static_cast<std::size_t>(End - Buffer.get()); }

  void Write(const char* Text, std::size_t Bytes);

  // Writes everything held to the file and flushes it: 0, or ErrWriteOutput
  // when any write so far has failed.
  [[nodiscard]] unsigned Flush();

  // A buffer with no file: writes what it holds to File and empties itself.
  // False when the write fails.
  bool WriteTo(std::FILE* Out);

private:
  void Drain();
  void MakeRoom(std::size_t Bytes);

  std::FILE* File;
  std::size_t Capacity;
  std::size_t Used = 0;
  bool Failed = false;
  std::unique_ptr<char[]> Buffer;
};
