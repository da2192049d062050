// A large write buffer in front of an output file. Records and report lines
// are encoded straight into it, and it reaches the file in big writes. A
// buffer with no file keeps all that is written to it (growing as needed),
// for a thread that encodes one piece of an output while others encode the
// rest; the piece then goes to the file with WriteTo, or is taken as it is
// held. Memory that cannot be had is reported, never thrown.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/AlignedChars.h"

class OutputBuffer {
public:
  static constexpr std::size_t DefaultCapacity = std::size_t{1} << 20;
  // Room that Reserve can always give, even when a buffer could not grow.
  static constexpr std::size_t MinCapacity = std::size_t{4} << 10;

  explicit OutputBuffer(std::FILE* File, std::size_t Capacity = DefaultCapacity);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // False when the buffer's memory could not be had: nothing can be written.
  bool Ready() const { return Buffer != nullptr; }
  // True once a buffer with no file could not grow: what it holds is lost.
  bool OutOfMemory() const { return LostMemory; }

  // Room for at least Bytes characters (Bytes at most MinCapacity);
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

  // Writes everything held to the file and flushes it: 0, ErrWriteOutput
  // when any write so far has failed, or ErrOutOfMemory when the buffer had
  // no memory.
  [[nodiscard]] unsigned Flush();

  // True once a write to the file has failed: what follows is not written.
  bool WriteFailed() const { return Failed; }

  // The system's error number (errno) of the first write or flush that
  // failed, or 0.
  int SystemError() const { return WriteErrno; }

  // A buffer with no file: writes what it holds, less its first Skip
  // characters, to File and empties itself. False when the write fails
  // (Error then gets errno) or what it held was lost.
  bool WriteTo(std::FILE* Out, int& Error, std::size_t Skip = 0);

  // Forgets what the buffer holds.
  void Discard() { Used = 0; }

  // What a buffer with no file holds (nothing of it, when OutOfMemory).
  std::string_view Held() const { return {Buffer.get(), Used}; }

private:
  void Drain();
  void MakeRoom(std::size_t Bytes);
  void NoteFailure();

  std::FILE* File;
  std::size_t Capacity;
  std::size_t Used = 0;
  bool Failed = false;
  int WriteErrno = 0;
  bool LostMemory = false;
  AlignedChars Buffer;
};
