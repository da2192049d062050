#include "codec/ElfFile.h"

#include <cstdio>

#include "Errors.h"

namespace {

constexpr std::uint32_t LoadType = 1;  // PT_LOAD
constexpr std::uint64_t AddressTop = 0xFFFFFFFFu;

// The layout of one class: its header's size and where the fields stand.
struct ElfClass {
  bool Wide;  // 64-bit
  std::size_t HeaderBytes;
  std::size_t EntryBytes;  // of one program header
};

constexpr ElfClass Class32{false, 52, 32};
constexpr ElfClass Class64{true, 64, 56};

// Fields of one byte order from bytes read out of the file.
class Fields {
public:
  Fields(const std::uint8_t* Bytes, bool BigEndian) : Bytes(Bytes), Big(BigEndian) {}

  std::uint64_t Get(std::size_t At, unsigned Size) const
  {
    std::uint64_t Value = 0;
    for (unsigned I = 0; I < Size; ++I)
      Value |= std::uint64_t{Bytes[At + (Big ? I : Size - 1 - I)]} << (8 * (Size - 1 - I));
    return Value;
  }

private:
  const std::uint8_t* Bytes;
  bool Big;
};

std::string Hex(std::uint64_t Value)
{
  char Text[24];
  std::snprintf(Text, sizeof Text, "$%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// Reads Count bytes at Place: 0, ErrOpenInput for a read error, or
// ErrBadElf when the file ends before (Got says how many were there).
unsigned ReadExactly(const TextSource& Text, std::uint64_t Place, std::uint8_t* Into, std::size_t Count)
{
  const long long Got = Text.ReadAt(reinterpret_cast<char*>(Into), Count, Place);
  if (Got < 0)
    return ErrOpenInput;
  return static_cast<std::size_t>(Got) == Count ? ErrNone : ErrBadElf;
}

// The fields of one program header.
struct ProgramHeader {
  std::uint64_t Type, Offset, VirtualAddr, PhysicalAddr, FileBytes, MemoryBytes;
};

ProgramHeader HeaderAt(const Fields& F, const ElfClass& Of)
{
  if (Of.Wide)
    return ProgramHeader{F.Get(0, 4), F.Get(8, 8), F.Get(16, 8), F.Get(24, 8), F.Get(32, 8), F.Get(40, 8)};
  return ProgramHeader{F.Get(0, 4), F.Get(4, 4), F.Get(8, 4), F.Get(12, 4), F.Get(16, 4), F.Get(20, 4)};
}

// A segment with bytes checked against the file and the 32-bit address space.
unsigned CheckSegment(std::size_t Index, const ProgramHeader& Header, std::uint64_t Address, std::uint64_t FileSize,
                      std::string& Reason)
{
  const std::string Segment = "segment " + std::to_string(Index) + ": ";
  if (Header.Offset > FileSize || Header.FileBytes > FileSize - Header.Offset) {
    Reason = Segment + "its " + std::to_string(Header.FileBytes) + " bytes at file offset " + Hex(Header.Offset) +
             " lie outside the file of " + std::to_string(FileSize) + " bytes";
    return ErrBadElf;
  }
  if (Header.FileBytes > Header.MemoryBytes) {
    Reason = Segment + "p_filesz " + Hex(Header.FileBytes) + " is greater than p_memsz " + Hex(Header.MemoryBytes);
    return ErrBadElf;
  }
  if (Address > AddressTop || Header.FileBytes - 1 > AddressTop - Address) {
    Reason = Segment + "its bytes from " + Hex(Address) + " run past $FFFFFFFF";
    return ErrBadElf;
  }
  return ErrNone;
}

// The file header: the class, the byte order and the program-header table.
struct FileHeader {
  ElfClass Of;
  bool Big;
  std::uint64_t TableAt;
  std::uint64_t EntryBytes;
  std::uint64_t Entries;
};

unsigned ReadFileHeader(const TextSource& Text, FileHeader& Head, std::string& Reason)
{
  const std::uint64_t FileSize = Text.Size();
  std::uint8_t Bytes[64] = {};
  constexpr std::size_t IdentBytes = 16;
  if (unsigned Error = ReadExactly(Text, 0, Bytes, IdentBytes)) {
    Reason = "the identification of 16 bytes does not fit the file of " + std::to_string(FileSize) + " bytes";
    return Error;
  }
  if (Bytes[4] != 1 && Bytes[4] != 2) {
    Reason = "unknown class " + Hex(Bytes[4]) + " (1: 32-bit, 2: 64-bit)";
    return ErrBadElf;
  }
  if (Bytes[5] != 1 && Bytes[5] != 2) {
    Reason = "unknown byte order " + Hex(Bytes[5]) + " (1: little-endian, 2: big-endian)";
    return ErrBadElf;
  }
  Head.Of = Bytes[4] == 2 ? Class64 : Class32;
  Head.Big = Bytes[5] == 2;
  if (unsigned Error = ReadExactly(Text, 0, Bytes, Head.Of.HeaderBytes)) {
    Reason = "the file header of " + std::to_string(Head.Of.HeaderBytes) + " bytes does not fit the file of " +
             std::to_string(FileSize) + " bytes";
    return Error;
  }
  const Fields F(Bytes, Head.Big);
  Head.TableAt = Head.Of.Wide ? F.Get(32, 8) : F.Get(28, 4);
  Head.EntryBytes = F.Get(Head.Of.Wide ? 54 : 42, 2);
  Head.Entries = F.Get(Head.Of.Wide ? 56 : 44, 2);
  if (Head.Entries == 0xFFFF) {
    Reason = "e_phnum is $FFFF: the number of program headers stands elsewhere (PN_XNUM), which is not read";
    return ErrBadElf;
  }
  if (Head.Entries != 0 && Head.EntryBytes < Head.Of.EntryBytes) {
    Reason = "program headers of " + std::to_string(Head.EntryBytes) + " bytes (e_phentsize) are smaller than the " +
             std::to_string(Head.Of.EntryBytes) + " of the class";
    return ErrBadElf;
  }
  const std::uint64_t TableBytes = Head.EntryBytes * Head.Entries;
  if (Head.Entries != 0 && (Head.TableAt > FileSize || TableBytes > FileSize - Head.TableAt)) {
    Reason = "the program-header table of " + std::to_string(TableBytes) + " bytes at " + Hex(Head.TableAt) +
             " does not fit the file of " + std::to_string(FileSize) + " bytes";
    return ErrBadElf;
  }
  return ErrNone;
}

}  // namespace

unsigned ReadElfSegments(const TextSource& Text, std::vector<ElfSegment>& Segments, std::string& Reason)
{
  Segments.clear();
  FileHeader Head{};
  if (unsigned Error = ReadFileHeader(Text, Head, Reason))
    return Error;
  // At most 65534 entries of 65535 bytes: read one at a time.
  std::vector<ProgramHeader> Loads;
  std::vector<std::size_t> Indexes;
  bool AnyPhysical = false;
  for (std::uint64_t I = 0; I < Head.Entries; ++I) {
    std::uint8_t Entry[56];
    if (unsigned Error = ReadExactly(Text, Head.TableAt + I * Head.EntryBytes, Entry, Head.Of.EntryBytes)) {
      Reason = "the program-header table does not fit the file";
      return Error;
    }
    const ProgramHeader Header = HeaderAt(Fields(Entry, Head.Big), Head.Of);
    if (Header.Type != LoadType)
      continue;
    AnyPhysical = AnyPhysical || Header.PhysicalAddr != 0;
    Loads.push_back(Header);
    Indexes.push_back(static_cast<std::size_t>(I));
  }
  for (std::size_t L = 0; L < Loads.size(); ++L) {
    const ProgramHeader& Header = Loads[L];
    if (Header.FileBytes == 0)
      continue;
    const std::uint64_t Address = AnyPhysical ? Header.PhysicalAddr : Header.VirtualAddr;
    if (unsigned Error = CheckSegment(Indexes[L], Header, Address, Text.Size(), Reason))
      return Error;
    Segments.push_back(ElfSegment{static_cast<std::uint32_t>(Indexes[L]), Header.Offset,
                                  static_cast<std::uint32_t>(Address), Header.FileBytes});
  }
  return ErrNone;
}
