#pragma once
// Partial tallies: the counts of one part of an input (a shard, or the whole), written so
// that any number of them merge into exactly the counts of their parts counted as one.
//
// A partial holds a header (format version, delimiter set, collation, the input's files
// with their sizes, the byte ranges of the input it covers), three sections, for the
// phrases of 2, 3 and 4 words, and a trailer. A section lists every distinct phrase in
// ascending order of its key: the key, the first-met form and where that occurrence's first
// word stands, and the count. PartialWriter writes this layout into a byte sink and
// PartialReader reads it from a byte source (ByteStream.h); the encoding is described in
// docs/partial-format.md.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ByteStream.h"

namespace quorvane {

inline constexpr uint64_t PartialFormatVersion = 2;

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
  TextPosition firstMet;
  int64_t count = 0;
};

class Tally;

namespace internal {
class BlockOutput;
}

// Writes a partial to a sink: the header, then the sections of the 2-, 3- and 4-word phrases
// in turn, then the trailer. Nothing reaches the sink before the first section is complete.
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
  // The trailer, once the three sections are written.
  void Finish();

 private:
  std::unique_ptr<internal::BlockOutput> out_;
  int sections_ = 0;     // written so far
  std::string entries_;  // of the section being made
  uint64_t entryCount_ = 0;
  std::string lastKey_;
};

// Reads a partial from a byte source, section by section in the order written.
class PartialReader {
 public:
  // Reads the header from `source`, and checks that a source that can tell its last bytes
  // ends in the trailer; throws PartialError, or what the source throws.
  explicit PartialReader(std::unique_ptr<ByteSource> source);

  const PartialHeader& Header() const { return header_; }
  // Moves to the section of `length`-word phrases, skipping those before it; lengths
  // are asked for in ascending order.
  void StartSection(int length);
  // The next entry of the current section; false at its end. Refuses keys out of order.
  bool Next(PartialEntry& entry);

 private:
  void Fill();
  uint8_t Byte();
  uint64_t Varint();
  // Appends `n` bytes to `out`.
  void AppendBytes(size_t n, std::string& out);
  void Skip(uint64_t n);

  std::unique_ptr<ByteSource> source_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t filled_ = 0;
  PartialHeader header_;
  int section_ = 1;             // the phrase length of the section being read
  uint64_t leftInSection_ = 0;  // its entries not yet read
  uint64_t sectionEnd_ = 0;     // where it ends, counted as consumed_
  uint64_t consumed_ = 0;       // bytes read from the source so far
  std::string lastKey_;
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
// form of its lowest position. Holds one entry of each input.
void MergeSections(const std::vector<PartialSource>& inputs,
                   const std::function<void(const PartialEntry&)>& take);

}  // namespace quorvane
