#pragma once
// Internal: the pieces a partial tally is made of (docs/partial-format.md), shared by its
// writer and by the tests that forge damaged ones.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/PartialTally.h"

namespace quorvane::internal {

// At the start and as the trailer.
inline constexpr std::string_view PartialMagic = "QVPARTIAL";

void PutVarint(std::string& out, uint64_t value);
// The checksum of a header's fields, or of a block's frame and stored bytes.
uint64_t PartialChecksum(std::string_view bytes);
// A varint length, then the bytes.
void PutBytes(std::string& out, std::string_view bytes);

// The header's fields, as its block holds them.
std::string HeaderFields(const PartialHeader& header);
// What starts a partial: the magic, `version`, and the header block of `fields` with its checksum.
std::string SealedHeader(uint64_t version, std::string_view fields);
// One entry as a block holds it: `shared` bytes of the key before, then `keyRest`.
std::string EntryBytes(uint64_t shared, std::string_view keyRest, std::string_view form,
                       const TextPosition& firstMet, uint64_t count);
// A block of `entries` entries whose bytes are `raw`: its frame, `raw` compressed, its
// checksum. A section ends with the block of no entries.
std::string SealedBlock(uint32_t entries, std::string_view raw);

}  // namespace quorvane::internal
