// The address state of an Intel HEX file read in pieces. An 02 or 04
// record sets the base of every data record after it, so a piece that
// starts inside the file, or a span read again, starts with the base the
// latest such record before it set. They are found first, in pieces on the
// pool's threads, by the reader's own decoding of each record.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/IntelHex.h"
#include "platform/InputText.h"

class HexBaseIndex {
public:
  struct Entry {
    std::uint64_t Place;  // the record's first character
    HexBase Base;         // the base it sets
  };

  // The base in force at the token that begins at Place.
  HexBase At(std::uint64_t Place) const;

  // The records of Text, in Pieces pieces: false when the text cannot be
  // read or the memory cannot be had.
  [[nodiscard]] bool Find(const TextSource& Text, unsigned Pieces);

private:
  std::vector<std::vector<Entry>> Pieces;  // each piece's records, in file order
};
