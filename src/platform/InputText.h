// Text that can be read at any place: a large input file read with
// positioned reads (pread, or ReadFile at an offset on Windows), or text
// already in memory. Several threads read their own spans of it at
// once. A file is read, not mapped: one that another process shortens
// meanwhile is read as far as it goes, and a read error is an error, never
// a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

class TextSource {
public:
  // Text in memory.
  explicit TextSource(std::string_view Text) : Memory(Text), Length(Text.size()) {}
  TextSource() = default;

  // The regular file behind Stream, from the stream's position (no byte of
  // it read yet) on, when it holds at least MinBytes bytes. False for a
  // pipe, a device or a smaller file: read it as a stream instead.
  bool OpenFile(std::FILE* Stream, std::uint64_t MinBytes);

  // How long the text was when it was opened.
  std::uint64_t Size() const { return Length; }

  // Reads up to Bytes bytes from Place into Into: how many (fewer at the
  // end, 0 from the end on), or -1 for a read error.
  long long ReadAt(char* Into, std::size_t Bytes, std::uint64_t Place) const;

private:
  long long ReadFileAt(char* Into, std::size_t Bytes, std::uint64_t Offset) const;

  std::string_view Memory;
  bool InFile = false;
#ifdef _WIN32
  void* Handle = nullptr;
#else
  int Descriptor = -1;
#endif
  std::uint64_t Start = 0;  // the file's place of the text's first byte
  std::uint64_t Length = 0;
};
