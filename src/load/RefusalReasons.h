// What a refused record did wrong, in words and numbers, recorded as the
// reason of the run: "app.s19:4127: page $30 is outside the map's pages
// $38-$3F".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Utils.h"
#include "load/TokenPlacement.h"

// The found and the right checksum of a well-formed record token (Hex: an
// Intel HEX record).
void ChecksumOf(std::string_view Token, bool Hex, std::uint8_t& Found, std::uint8_t& Right);

// Notes the reason for the refusal Error (ErrNotInMap, ErrBankAddress,
// ErrShortRecord, ErrMalformedRecord, ErrChecksum) of Token on Line, whose
// whole length is Length (Token may hold only its head). SRecData is what
// the reader made of it (for ErrNotInMap and ErrBankAddress), Outcome what
// placing it met.
void NoteRecordRefusal(unsigned Error, std::string_view Token, std::uint64_t Length, std::uint64_t Line,
                       const LoadRules& Rules, const SRecDataRec& SRecData, const TokenOutcome& Outcome,
                       InputFormat Format);

// The banked reader's refusal in words.
std::string BankRefusalText(const BankRefusal& Refusal, const BankRules& Banks);

// The map as the reasons name it, with the -win hint for window code
// without a page byte (NoPage).
std::string MapText(const LoadRules& Rules, bool NoPage);
