#include "OutputBuffer.h"

#include <cstring>

#include "Errors.h"

OutputBuffer::OutputBuffer(std::FILE* File, std::size_t Capacity)
    : File(File), Capacity(Capacity), Buffer(new char[Capacity])
{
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
      Drain();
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
