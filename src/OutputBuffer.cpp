#include "OutputBuffer.h"

#include <cstring>

#include "Errors.h"

OutputBuffer::OutputBuffer(std::FILE* File, std::size_t Capacity)
    : File(File), Capacity(Capacity), Buffer(new char[Capacity])
{
}

void OutputBuffer::MakeRoom(std::size_t Bytes)
{
  if (File != nullptr) {
    Drain();
    return;
  }
  std::size_t Larger = Capacity * 2;
  while (Larger - Used < Bytes)
    Larger *= 2;
  std::unique_ptr<char[]> Grown(new char[Larger]);
  std::memcpy(Grown.get(), Buffer.get(), Used);
  Buffer = std::move(Grown);
  Capacity = Larger;
}

bool OutputBuffer::WriteTo(std::FILE* Out)
{
  const bool Written = Used == 0 || std::fwrite(Buffer.get(), 1, Used, Out) == Used;
  Used = 0;
  return Written;
}

void OutputBuffer::Drain()
{
  if (Used != 0 && std::fwrite(Buffer.get(), 1, Used, File) != Used)
    Failed = true;
  Used = 0;
}

void OutputBuffer::Write(const char* Text, std::size_t Bytes)
{
  while (Bytes != 0) {
    if (Used == Capacity)
      MakeRoom(1);
    std::size_t Part = Capacity - Used < Bytes ? Capacity - Used : Bytes;
    std::memcpy(Buffer.get() + Used, Text, Part);
    Used += Part;
    Text += Part;
    Bytes -= Part;
  }
}

unsigned OutputBuffer::Flush()
{
  Drain();
  if (std::fflush(File) != 0 || std::ferror(File))
    Failed = true;
  return Failed ? ErrWriteOutput : ErrNone;
}
