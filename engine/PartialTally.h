#pragma once
// Partial tallies: the counts of one part of an input (a shard, or the whole), written so
// that any number of them merge into exactly the counts of their parts counted as one.
//
// A partial holds a header (format version, the phrase lengths it holds, delimiter set,
// collation, the input's files with their sizes, the byte ranges of the input it covers), a
// section for each phrase length it holds, and a trailer. A section lists every distinct
// phrase in ascending order of its key: the folded phrase, from which a reader rebuilds the
// key with the header's collation, the first-met form and the covered range where it was
// first met, and the count. The header and each block of a section carry a
// checksum, and the blocks are compressed. PartialWriter writes this layout into a byte
// sink and PartialReader reads it from a byte source (ByteStream.h), refusing any damage; the
// encoding is described in docs/partial-format.md.

#include <compare>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ByteStream.h"

namespace quorvane {

inline constexpr uint64_t PartialFormatVersion = 3;

// A partial that cannot be read or merged; what() is the message for the user.
class PartialError : public std::runtime_error {
 public:
  explicit PartialError(const std::string& message, size_t input = 0)
      : std::runtime_error(message), input_(input) {}
  // Which of the partials merged it is about.
  size_t Input() const { return input_; }

 private:
  size_t input_;
};

struct PartialFile {
  std::string name;
  uint64_t size = 0;
  std::string encoding;  // what its text was read as, e.g. "utf-8": shards read otherwise never merge
  bool operator==(const PartialFile&) const = default;
};

// Bytes [begin, end) of the input, its files taken one after the other.
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

struct PartialHeader {
  uint64_t version = PartialFormatVersion;
  std::vector<int> lengths;          // the phrase lengths it has a section for, ascending, 1 to 4
  std::vector<char32_t> delimiters;  // ascending
  std::string collation;             // the ICU locale id of the order; empty is the root
  std::vector<PartialFile> files;
  std::vector<ByteRange> ranges;  // ascending, neither overlapping nor touching
  bool operator==(const PartialHeader&) const = default;
};

// Where an occurrence starts: the file (from 0), the byte offset in that file where its line
// starts, and the byte offset of its first word within the line's text as UTF-8.
struct TextPosition {
  uint64_t file = 0;
  uint64_t line = 0;
  uint64_t column = 0;
  auto operator<=>(const TextPosition&) const = default;
};

struct PartialEntry {
  std::string key;   // the collation key of the folded phrase, a zero byte, the folded phrase
  std::string form;  // the phrase as first met
  // Where it was first met; read from a partial, where the covered range that holds it
  // starts, which orders it against the partials it merges with.
  TextPosition firstMet;
  int64_t count = 0;
};

class Collation;
class Tally;

namespace internal {
class BlockOutput;
struct BlockStreams;
struct PendingBlock;
}  // namespace internal

// Writes a partial to a sink: the header, then the section of each length the header names,
// in turn, then the trailer. Nothing reaches the sink before the first block is complete.
class PartialWriter {
 public:
  PartialWriter(const PartialHeader& header, ByteSink sink);
  ~PartialWriter();
  PartialWriter(const PartialWriter&) = delete;
  PartialWriter& operator=(const PartialWriter&) = delete;

  // The next section: the entries of `tally`, whose first-met positions are `firstMet`, by
  // entry number. The keys are made on the threads the tally orders on.
  void WriteSection(const Tally& tally, const std::vector<TextPosition>& firstMet);
  // The next section an entry at a time: Add each in ascending key order, then EndSection.
  void Add(std::string_view key, std::string_view form, const TextPosition& firstMet, int64_t count);
  void EndSection();
  // The trailer, once every section is written.
  void Finish();

 private:
  void WriteBlock();
  uint64_t RangeOf(const TextPosition& position) const;

  std::unique_ptr<internal::BlockOutput> out_;
  size_t sectionCount_;
  std::vector<uint64_t> fileStarts_;
  std::vector<ByteRange> ranges_;
  size_t sections_ = 0;                            // written so far
  std::unique_ptr<internal::BlockStreams> block_;  // the entries of the block being made
  uint32_t entryCount_ = 0;
  size_t decodedSize_ = 0;  // of its keys and forms
  std::string lastKey_;
  size_t lastSplit_ = 0;  // where its zero byte is
  std::string lastForm_;
  bool firstInSection_ = true;
};

// Reads a partial from a byte source, section by section in the order written. Every block
// is checked against its checksum before anything in it is used, and every entry against the
// header; any damage throws PartialError. The blocks after the one being read are decoded
// ahead, each on a thread of its own, within a budget all readers share; nothing is
// allocated beyond a few blocks' bounded bytes, and no more than the bytes read so far justify.
class PartialReader {
 public:
  // Reads and checks the header from `source`, and checks that a source that can tell its
  // last bytes ends in the trailer; throws PartialError, or what the source throws.
  explicit PartialReader(std::unique_ptr<ByteSource> source);
  ~PartialReader();

  const PartialHeader& Header() const { return header_; }
  bool Holds(int length) const;
  // Moves to the section of `length`-word phrases, skipping those before it; lengths are
  // asked for in ascending order, and only those it holds.
  void StartSection(int length);
  // The next entry of the current section; false at its end.
  bool Next(PartialEntry& entry);
  // Skips what is left, checking each block, and refuses anything after the trailer.
  void ReadToEnd();
  // Reads every entry of the sections of `lengths` and checks every block to the end; throws
  // at the first damage.
  void Check(const std::vector<int>& lengths);
  // Back to the first section, as just opened.
  void Rewind();

 private:
  void ReadHeader();
  void Fill();
  void ReadExactly(char* out, size_t n);
  // The next block of the current section into `stored`, its checksum checked; false at the
  // section's end.
  bool ReadBlock(std::string& stored);
  // Reads blocks of the current section and begins decoding them, as far as the budget allows.
  void ReadAhead();
  // The next block of the current section into decoded_; false at the section's end.
  bool TakeBlock();
  void EndSection();

  std::unique_ptr<ByteSource> source_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t filled_ = 0;
  PartialHeader header_;
  uint64_t covered_ = 0;                   // bytes of the input it covers
  std::vector<TextPosition> rangeStarts_;  // where each of those ranges starts
  size_t nextSection_ = 0;                 // in header_.lengths, the first section not yet started
  bool inSection_ = false;                 // a section started whose end block is not yet taken
  bool aheadEnded_ = false;                // nothing more of the section to read ahead
  bool trailerRead_ = false;
  int maxAhead_;                                               // blocks decoding at once
  std::unique_ptr<Collation> collation_;                       // the header's, which rebuilds the keys
  std::deque<std::unique_ptr<internal::PendingBlock>> ahead_;  // read, in order
  std::string skipped_;                                        // a block skipped, as stored
  std::string decoded_;                                        // the entries of the block being read
  std::string_view left_;                                      // those not yet given
  bool firstInBlock_ = false;
  uint64_t sectionCount_ = 0;  // the counts of the section read so far, added up
  std::string lastKey_;        // the last key of the block before
  bool firstInSection_ = true;
};

// The header of the merge of partials with `headers` (named by `names` in messages):
// refuses partials of other versions, delimiter sets, collations or files, and partials
// that cover a byte twice.
PartialHeader MergeHeaders(const std::vector<PartialHeader>& headers, const std::vector<std::string>& names);

// A source of entries in ascending key order, such as a PartialReader's section: gives the
// next entry, or false at its end.
using PartialSource = std::function<bool(PartialEntry&)>;

// Merges `inputs` in key order: each distinct key once, with the sum of its counts and the
// form of its lowest position. Holds one entry of each input. Counts that add up past int64
// throw PartialError, about the input whose count overflowed.
void MergeSections(const std::vector<PartialSource>& inputs,
                   const std::function<void(const PartialEntry&)>& take);

}  // namespace quorvane
