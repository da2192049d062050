// An input file seen whole in memory through the platform's file mapping
// (mmap, or MapViewOfFile on Windows), so that several threads can read it
// at once without a copy. Where a file cannot be mapped (a pipe, a device,
// an empty file) the caller reads it as a stream instead.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

class MappedInput {
public:
  MappedInput() = default;
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput();

  // Maps the regular file behind Stream, from its start, when it holds at
  // least MinBytes bytes. False, with nothing mapped, otherwise.
  bool Map(std::FILE* Stream, std::size_t MinBytes);

  std::string_view Text() const { return {Data, Size}; }

private:
  const char* Data = nullptr;
  std::size_t Size = 0;
#ifdef _WIN32
  void* Mapping = nullptr;
#endif
};
