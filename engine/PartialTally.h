#pragma once
// Partial tallies: the counts of one part of an input (a shard, or the whole), written so
// that any number of them merge into exactly the counts of their parts counted as one.
//
// A partial holds a header (format version, delimiter set, collation, the input's files
// with their sizes, the byte ranges of the input it covers) and three sections, for the
// phrases of 2, 3 and 4 words. A section lists every distinct phrase in ascending order
// of its key (Tally::KeyedOrder): the key, the first-met form and where that occurrence's
// first word stands, and the count. The encoding is described in docs/partial-format.md.

#include <compare>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

std::string EncodePartialHeader(const PartialHeader& header);
// What ends a partial after its three sections, so that one cut short is known at once.
std::string_view PartialTrailer();

// Encodes one section, entries added in ascending key order.
class PartialSectionEncoder {
 public:
  void Add(std::string_view key, std::string_view form, const TextPosition& firstMet, int64_t count);
  // What the section starts with in the partial: its length and its entry count. Its
  // entries follow.
  std::string Prefix() const;
  const std::string& Entries() const { return entries_; }

 private:
  std::string entries_;
  std::string lastKey_;
  uint64_t count_ = 0;
};

// Reads a partial from a file, section by section in the order written.
class PartialReader {
 public:
  // Reads the header from `fd`, which it owns from now on, and checks that a file ends in
  // the trailer; throws PartialError.
  explicit PartialReader(int fd);
  ~PartialReader();
  PartialReader(const PartialReader&) = delete;
  PartialReader& operator=(const PartialReader&) = delete;

  const PartialHeader& Header() const { return header_; }
  // Moves to the section of `length`-word phrases, skipping those before it; lengths
  // are asked for in ascending order.
  void StartSection(int length);
  // The next entry of the current section; false at its end.
  bool Next(PartialEntry& entry);

 private:
  void Fill();
  uint8_t Byte();
  uint64_t Varint();
  // Appends `n` bytes to `out`.
  void AppendBytes(size_t n, std::string& out);
  void Skip(uint64_t n);

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t filled_ = 0;
  PartialHeader header_;
  int section_ = 1;             // the phrase length of the section being read
  uint64_t leftInSection_ = 0;  // its entries not yet read
  uint64_t sectionEnd_ = 0;     // where it ends, counted as consumed_
  uint64_t consumed_ = 0;       // bytes read from the file so far
  std::string lastKey_;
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
