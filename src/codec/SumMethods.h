// The checks a bootloader or a startup self-test makes over a range of
// flash: the CRCs of the common catalogue (and any other of 8, 16 or 32
// bits), and sums of the bytes. A SumRegister works one over bytes as they
// come, and over a run of one value (the fill between records) in a number
// of steps that grows with the run's length only as its logarithm.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct SumMethod {
  enum class Family : std::uint8_t { Crc, Sum, Negated, Inverted, Xor };
  Family Kind = Family::Crc;
  unsigned Width = 32;  // bits of the value: 8, 16 or 32
  // A CRC, as the catalogue gives it.
  std::uint32_t Poly = 0;
  std::uint32_t Init = 0;
  bool RefIn = false;
  bool RefOut = false;
  std::uint32_t XorOut = 0;
};

// What a method word names.
enum class MethodWord : std::uint8_t {
  Known,           // a method, now in Method
  NoSuchMethod,    // no name, alias or sum, nor of the CRC: form
  BadCrc,          // of the CRC: form, with a field that is not right
  ZeroPolynomial,  // of the CRC: form, with the polynomial 0
  TwoCrc32,        // CRC32, which names two CRCs in the field
};

// Reads a method word (any case): a catalogue name or alias, "CRC:<width>:
// <poly>:<init>:<refin>:<refout>:<xorout>" (the numbers in hex, 0x before
// them or not), or a sum (SUM8 ... XOR8), with ":LE" after it for the least
// significant byte first.
MethodWord ParseSumMethod(std::string_view Word, SumMethod& Method, bool& LittleEndian);

// The methods a -sum word can name, for the reason of a word that names none.
std::string SumMethodNames();

class SumRegister {
public:
  explicit SumRegister(const SumMethod& Method);

  // A register for bytes that follow others, to be joined on with Append:
  // a CRC starts from 0 there, not from the method's initial value.
  static SumRegister Following(const SumMethod& Method);

  void Update(const std::uint8_t* Data, std::size_t Bytes);
  // The same as Update over Bytes bytes that all hold Value.
  void UpdateRun(std::uint8_t Value, std::uint64_t Bytes);
  // Takes in what Later (made by Following) took in, LaterBytes bytes, as
  // though they had come after this register's: the parts of a long range,
  // worked on threads of their own, joined in order.
  void Append(const SumRegister& Later, std::uint64_t LaterBytes);
  // The method's value of everything so far.
  std::uint32_t Value() const;

private:
  // The register after one more byte of Value from Register.
  std::uint32_t Step(std::uint32_t Register, std::uint8_t Value) const;
  // What the linear part of Steps(2^K) (zero bytes) makes of Register.
  std::uint32_t Shifted(unsigned K, std::uint32_t Register) const;
  // Register carried over Bytes zero bytes, in O(log Bytes) steps.
  std::uint32_t CarriedOver(std::uint32_t From, std::uint64_t Bytes);
  void MakeShifts();

  SumMethod Method;
  std::uint32_t Mask;
  std::uint32_t Register;
  std::uint64_t Total = 0;  // sums: the bytes added up (XOR8: XORed)
  std::array<std::uint32_t, 256> Table{};
  // Slices[K][I]: byte I followed by K zero bytes, for eight bytes a step.
  std::array<std::array<std::uint32_t, 256>, 8> Slices{};
  void UpdateCrc(const std::uint8_t* Data, std::size_t Bytes);
  template <bool Reflected, unsigned Width>
  void UpdateCrcOf(const std::uint8_t* Data, std::size_t Bytes);
  // Shifts[K][Bit]: register bit Bit carried over 2^K zero bytes (made on first need).
  std::unique_ptr<std::array<std::array<std::uint32_t, 32>, 64>> Shifts;
};

// The bytes a value of the method takes: 1, 2 or 4.
inline unsigned ValueBytes(const SumMethod& Method)
{
  return Method.Width / 8;
}
