#pragma once
// Internal: the pieces a partial tally is made of (docs/partial-format.md), shared by its
// writer and by the tests that forge damaged ones.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/PartialTally.h"
#include "engine/internal/Varint.h"

namespace quorvane::internal {

// At the start and as the trailer.
inline constexpr std::string_view PartialMagic = "QVPARTIAL";

// The checksum of a header's fields, or of a block's frame and stored bytes.
uint64_t PartialChecksum(std::string_view bytes);
// A varint length, then the bytes.
void PutBytes(std::string& out, std::string_view bytes);

// The header's fields, as its block holds them.
std::string HeaderFields(const PartialHeader& header);
// What starts a partial: the magic, `version`, and the header block of `fields` with its checksum.
std::string SealedHeader(uint64_t version, std::string_view fields);
// A block's entries as four streams, which compress far better apart than interleaved: the
// sizes of each entry's pieces, the bytes of its folded phrase and form, the range its first
// occurrence lies in, and its count. Of a key, the collation key, a zero byte and the folded
// phrase, only the folded phrase is stored, sharing a prefix with the one before in the
// block; a form is `formCode` 0 where it is the folded phrase, else shares formCode - 1
// bytes with the form before and `formRest` follows. `range` numbers the ranges the header
// covers, from 0.
struct BlockStreams {
  std::string sizes, text, ranges, counts;
  void Add(uint64_t foldedShared, std::string_view foldedRest, uint64_t formCode, std::string_view formRest,
           uint64_t range, uint64_t count);
  size_t Size() const { return sizes.size() + text.size() + ranges.size() + counts.size() + 40; }
  // What the block holds: the sizes of the four streams, then each in turn.
  std::string Joined() const;
};
// A block of `entries` entries whose bytes are `raw` and whose keys and forms take `decoded`
// bytes: its frame, `raw` compressed, its checksum. A section ends with the block of no entries.
std::string SealedBlock(uint32_t entries, uint32_t decoded, std::string_view raw);

}  // namespace quorvane::internal
