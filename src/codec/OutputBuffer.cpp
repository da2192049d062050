/*
 * Collects characters in one block and, when it is full, either passes them to the file or, with
 * no file, moves them to a larger block. MakeRoom chooses between the two. A failed write to the
 * file is remembered rather than returned at once, and Flush reports it.
 */
#include "codec/OutputBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Errors.h"

OutputBuffer::OutputBuffer(std::FILE* File, std::size_t Capacity)
    : File(File), Capacity(std::max(Capacity, MinCapacity)), Buffer(NewAlignedChars(this->Capacity))
{
  if (!Buffer)
    this->Capacity = 0;
}

void OutputBuffer::MakeRoom(std::size_t Bytes)
{
  if (File != nullptr) {
    Drain();
    return;
  }
  // Doubling repeats until the free part holds Bytes: with a capacity of 4096, 4000 used and 200
  // wanted, 8192 is enough.
  std::size_t Larger = Capacity * 2;
  while (Larger - Used < Bytes)
    Larger *= 2;
  AlignedChars Grown = NewAlignedChars(Larger);
  if (!Grown) {
    // What was held is dropped so that the caller still gets its buffer; the
    // loss is reported when the buffer is written.
    LostMemory = true;
    Used = 0;
    return;
  }
  std::memcpy(Grown.get(), Buffer.get(), Used);
  Buffer = std::move(Grown);
  Capacity = Larger;
}

bool OutputBuffer::WriteTo(std::FILE* Out, int& Error, std::size_t Skip)
{
  errno = 0;
  const std::size_t Bytes = Used - Skip;
  const bool Written = !LostMemory && (Bytes == 0 || std::fwrite(Buffer.get() + Skip, 1, Bytes, Out) == Bytes);
  if (!Written && !LostMemory && Error == 0)
    Error = errno;
  Used = 0;
  return Written;
}

void OutputBuffer::NoteFailure()
{
  // Later failures leave the first errno in place.
  if (!Failed)
    WriteErrno = errno;
  Failed = true;
}

void OutputBuffer::Drain()
{
  errno = 0;
  if (Used != 0 && std::fwrite(Buffer.get(), 1, Used, File) != Used)
    NoteFailure();
  Used = 0;
}

void OutputBuffer::Write(const char* Text, std::size_t Bytes)
{
  // Text longer than the free room is copied in parts, so asking MakeRoom for one character is
  // enough to go on.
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
  if (!Buffer || LostMemory)
    return ErrOutOfMemory;
  Drain();
  errno = 0;
  if (std::fflush(File) != 0 || std::ferror(File))
    NoteFailure();
  return Failed ? ErrWriteOutput : ErrNone;
}
