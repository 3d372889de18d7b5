#include "engine/PartialTally.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <queue>

#include <xxhash.h>
#include <zstd.h>

#include "engine/Collation.h"
#include "engine/Parallel.h"
#include "engine/internal/BlockOutput.h"
#include "engine/internal/PartialEncoding.h"
#include "engine/internal/Tally.h"
#include "engine/internal/Varint.h"

namespace quorvane {

using internal::PutVarint;

namespace {

using internal::PutBytes;
using internal::PutVarint;
constexpr std::string_view Magic = internal::PartialMagic;

size_t SharedPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    // The lowest set bit of x ^ y lies in the first byte that differs: "the cats" and "the cars"
    // part at index 6, so the bit is one of 48 to 55, and dividing by 8 gives 6.
    if (x != y) return i + size_t(__builtin_ctzll(x ^ y) / 8);  // little-endian: the lowest byte first
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Blocks of entries are written once they hold BlockTarget bytes, or their keys and forms
// DecodedTarget bytes; none holds more than MaxBlockBytes, nor keys and forms of more than
// MaxDecodedBytes, which bounds what a reader allocates for one. Blocks of a megabyte
// compress nearly as well as larger ones and give the threads that decode them more to share.
constexpr size_t BlockTarget = size_t(1) << 20;
constexpr size_t MaxBlockBytes = size_t(8) << 20;
constexpr size_t DecodedTarget = size_t(4) << 20;
constexpr size_t MaxDecodedBytes = size_t(8) << 20;
constexpr int CompressionLevel = 3;
// What the blocks read ahead may take, by every reader at once: each is reserved its stored
// and decompressed bytes and DecodingShare times its keys' and forms' bytes, for those and
// for an entry being decoded (its folded phrase in UTF-8 and UTF-16). Enough for about eight
// blocks of prose decoding while one partial is checked alone.
constexpr size_t AheadBytes = size_t(96) << 20;
constexpr size_t DecodingShare = 4;
std::atomic<size_t> reservedAhead = 0;
// A block's frame: its entry count, its size decompressed and as stored, and the bytes of
// its entries' keys and forms (little-endian 32-bit each); the stored bytes follow, then the
// checksum of frame and stored bytes.
constexpr size_t FrameBytes = 16;
constexpr size_t ChecksumBytes = 8;

// The lowest byte goes first on any machine: 258 in 4 bytes is 02 01 00 00.
void PutLittle(std::string& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

uint64_t GetLittle(const char* in, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= uint64_t{static_cast<uint8_t>(in[i])} << (8 * i);
  return value;
}

uint64_t Checksum(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

[[noreturn]] void Damaged() { throw PartialError("The partial tally is damaged"); }

// The varints and strings of a decompressed block or of the header, each taken from the
// front of `in`; any that runs past its end is damage.
uint64_t TakeVarint(std::string_view& in) {
  uint64_t value = 0;
  for (int shift = 0; shift < 64 && !in.empty(); shift += 7) {
    const uint8_t byte = static_cast<uint8_t>(in.front());
    in.remove_prefix(1);
    // Each byte gives seven bits, the lowest first, and its high bit says that more follow: AC 02
    // is 0x2C + (2 << 7) = 44 + 256 = 300.
    value |= uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) return value;
  }
  // Reached when the input ends inside a number, or when ten bytes in a row all ask for another.
  Damaged();
}

std::string_view TakeBytes(std::string_view& in, uint64_t n) {
  // substr would quietly give fewer bytes than asked, so the length is tested first.
  if (n > in.size()) Damaged();
  const std::string_view bytes = in.substr(0, n);
  in.remove_prefix(n);
  return bytes;
}

std::string_view TakeString(std::string_view& in) { return TakeBytes(in, TakeVarint(in)); }

// A number of items, each of a byte at least, that what is left of `in` can hold.
size_t TakeCount(std::string_view& in) {
  const uint64_t n = TakeVarint(in);
  // This bounds the resize the callers do with the result: a damaged count cannot ask for more
  // items than there are bytes left.
  if (n > in.size()) Damaged();
  return n;
}

// Where the files start in the input, taken as one sequence.
std::vector<uint64_t> FileStarts(const PartialHeader& header) {
  std::vector<uint64_t> starts;
  uint64_t start = 0;
  for (const PartialFile& file : header.files) {
    starts.push_back(start);
    start += file.size;
  }
  return starts;
}

// The position of the first byte of each range the header covers.
std::vector<TextPosition> RangeStarts(const PartialHeader& header) {
  const std::vector<uint64_t> starts = FileStarts(header);
  std::vector<TextPosition> positions;
  for (const ByteRange& range : header.ranges) {
    // Finds the last file starting at or before the range. With sizes 10, 0 and 5 the starts are
    // 0, 10, 10, and a range beginning at 10 falls in file 2, past the empty one. DecodeHeader has
    // made sure that the range begins inside the files, so there is a file to find.
    const uint64_t file =
        uint64_t(std::upper_bound(starts.begin(), starts.end(), range.begin) - starts.begin()) - 1;
    positions.push_back({file, range.begin - starts[file], 0});
  }
  return positions;
}

// The header's fields from `bytes`, each checked: lengths and delimiters ascending, files
// whose sizes add up to a number int64 holds, ranges ascending, apart and inside the files.
PartialHeader DecodeHeader(std::string_view bytes, uint64_t version) {
  std::string_view in = bytes;
  PartialHeader header;
  header.version = version;
  header.lengths.resize(TakeCount(in));
  int lastLength = 0;
  for (int& length : header.lengths) {
    const uint64_t n = TakeVarint(in);
    if (n <= uint64_t(lastLength) || n > 4) Damaged();
    length = lastLength = int(n);
  }
  header.delimiters.resize(TakeCount(in));
  uint64_t lastDelimiter = 0;
  for (char32_t& c : header.delimiters) {
    const uint64_t n = TakeVarint(in);
    if (n > 0x10FFFF || (&c != header.delimiters.data() && n <= lastDelimiter)) Damaged();
    c = char32_t(lastDelimiter = n);
  }
  header.collation = TakeString(in);
  header.files.resize(TakeCount(in));
  uint64_t total = 0;
  for (PartialFile& file : header.files) {
    file.name = TakeString(in);
    file.size = TakeVarint(in);
    file.encoding = TakeString(in);
    if (file.size > uint64_t(INT64_MAX) - total) Damaged();
    total += file.size;
  }
  header.ranges.resize(TakeCount(in));
  uint64_t end = 0;
  for (ByteRange& range : header.ranges) {
    range.begin = TakeVarint(in);
    range.end = TakeVarint(in);
    if ((&range != header.ranges.data() && range.begin <= end) || range.begin >= range.end ||
        range.end > total)
      Damaged();
    end = range.end;
  }
  if (!in.empty()) Damaged();
  return header;
}

// What the entries of a block decode to, each in turn: its key (a varint size, the bytes),
// its form (a varint 0 where it is the folded phrase, else its size + 1, and the bytes), its
// range number and its count (varints); all checked, but for the order against the block
// before and the counts of the section.
struct DecodedBlock {
  std::string entries;
  uint64_t counted = 0;  // its counts added up
};

// A block's frame, as read.
struct Frame {
  uint32_t entries, size, stored, decoded;
};
Frame FrameOf(const char* bytes) {
  return {uint32_t(GetLittle(bytes, 4)), uint32_t(GetLittle(bytes + 4, 4)), uint32_t(GetLittle(bytes + 8, 4)),
          uint32_t(GetLittle(bytes + 12, 4))};
}

// Decompresses a block, its frame and stored bytes, and decodes its entries into `out`, each
// key rebuilt from its folded phrase by `collation`. Throws PartialError at any damage: keys
// and forms of more bytes than the frame says, a range number of `ranges` or more, counts
// past `covered`.
void DecodeBlock(std::string_view block, const Collation& collation, size_t ranges, uint64_t covered,
                 DecodedBlock& out) {
  const Frame frame = FrameOf(block.data());
  const std::string_view stored = block.substr(FrameBytes);
  const uint32_t entries = frame.entries, size = frame.size;
  const size_t limit = frame.decoded;
  std::string raw(size, '\0');
  const size_t got = ZSTD_decompress(raw.data(), size, stored.data(), stored.size());
  if (ZSTD_isError(got) || got != size) Damaged();
  std::string_view in = raw;
  uint64_t streamSizes[4];
  for (uint64_t& streamSize : streamSizes) streamSize = TakeVarint(in);
  std::array<std::string_view, 4> streams;
  for (size_t i = 0; i < 4; ++i) streams[i] = TakeBytes(in, streamSizes[i]);
  if (!in.empty()) Damaged();
  auto& [sizes, text, rangeNumbers, counts] = streams;
  out.entries.clear();
  out.counted = 0;
  size_t decodedSize = 0;  // of keys and forms, as the writer bounds it
  std::string folded, lastFolded, form, lastForm, key, lastKey;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t foldedShared = TakeVarint(sizes), foldedRest = TakeVarint(sizes),
                   formCode = TakeVarint(sizes);
    if (foldedShared > lastFolded.size()) Damaged();
    folded.assign(lastFolded, 0, foldedShared);
    folded += TakeBytes(text, foldedRest);
    if (formCode == 0) {
      form = folded;
    } else {
      if (formCode - 1 > lastForm.size()) Damaged();
      form.assign(lastForm, 0, formCode - 1);
      form += TakeBytes(text, TakeVarint(sizes));
    }
    const uint64_t range = TakeVarint(rangeNumbers);
    if (range >= ranges) Damaged();
    const uint64_t count = TakeVarint(counts);
    if (count < 1 || count > covered - out.counted) Damaged();
    out.counted += count;
    if (folded.size() + form.size() > limit - decodedSize) Damaged();
    key.clear();
    if (!collation.AppendSortKey(folded, key, limit - decodedSize - folded.size() - form.size())) Damaged();
    key += folded;
    if (i > 0 && key <= lastKey) Damaged();
    decodedSize += key.size() + form.size();
    PutBytes(out.entries, key);
    PutVarint(out.entries, formCode == 0 ? 0 : form.size() + 1);
    if (formCode != 0) out.entries += form;
    PutVarint(out.entries, range);
    PutVarint(out.entries, count);
    std::swap(key, lastKey);
    std::swap(folded, lastFolded);
    std::swap(form, lastForm);
  }
  for (const std::string_view stream : streams)
    if (!stream.empty()) Damaged();  // bytes of no entry
}

}  // namespace

namespace internal {

uint64_t PartialChecksum(std::string_view bytes) { return Checksum(bytes); }

void PutBytes(std::string& out, std::string_view bytes) {
  PutVarint(out, bytes.size());
  out += bytes;
}

std::string HeaderFields(const PartialHeader& header) {
  std::string out;
  PutVarint(out, header.lengths.size());
  for (const int length : header.lengths) PutVarint(out, uint64_t(length));
  PutVarint(out, header.delimiters.size());
  for (const char32_t c : header.delimiters) PutVarint(out, c);
  PutBytes(out, header.collation);
  PutVarint(out, header.files.size());
  for (const PartialFile& file : header.files) {
    PutBytes(out, file.name);
    PutVarint(out, file.size);
    PutBytes(out, file.encoding);
  }
  PutVarint(out, header.ranges.size());
  for (const ByteRange& range : header.ranges) {
    PutVarint(out, range.begin);
    PutVarint(out, range.end);
  }
  return out;
}

// The checksum covers the fields alone. The version and the size stand before them, so ReadHeader
// can turn down another version before it reads further.
std::string SealedHeader(uint64_t version, std::string_view fields) {
  std::string out(Magic);
  PutVarint(out, version);
  PutVarint(out, fields.size());
  out += fields;
  PutLittle(out, Checksum(fields), ChecksumBytes);
  return out;
}

void BlockStreams::Add(uint64_t foldedShared, std::string_view foldedRest, uint64_t formCode,
                       std::string_view formRest, uint64_t range, uint64_t count) {
  PutVarint(sizes, foldedShared);
  PutVarint(sizes, foldedRest.size());
  PutVarint(sizes, formCode);
  if (formCode > 0) PutVarint(sizes, formRest.size());
  (text += foldedRest) += formRest;
  PutVarint(ranges, range);
  PutVarint(counts, count);
}

std::string BlockStreams::Joined() const {
  std::string out;
  // The four sizes come first so that NextBlock can cut the joined text back into its streams;
  // both sides must keep the same stream order.
  for (const std::string* stream : {&sizes, &text, &ranges, &counts}) PutVarint(out, stream->size());
  for (const std::string* stream : {&sizes, &text, &ranges, &counts}) out += *stream;
  return out;
}

std::string SealedBlock(uint32_t entries, uint32_t decoded, std::string_view raw) {
  std::string block;
  PutLittle(block, entries, 4);
  PutLittle(block, raw.size(), 4);
  PutLittle(block, 0, 4);
  PutLittle(block, decoded, 4);
  block.resize(FrameBytes + ZSTD_compressBound(raw.size()));
  const size_t stored = ZSTD_compress(block.data() + FrameBytes, block.size() - FrameBytes, raw.data(),
                                      raw.size(), CompressionLevel);
  if (ZSTD_isError(stored)) throw std::runtime_error(ZSTD_getErrorName(stored));
  block.resize(FrameBytes + stored);
  for (size_t i = 0; i < 4; ++i) block[8 + i] = static_cast<char>(stored >> (8 * i));
  PutLittle(block, Checksum(block), ChecksumBytes);
  return block;
}

}  // namespace internal

PartialWriter::PartialWriter(const PartialHeader& header, ByteSink sink)
    : out_(std::make_unique<internal::BlockOutput>(std::move(sink))),
      sectionCount_(header.lengths.size()),
      fileStarts_(FileStarts(header)),
      ranges_(header.ranges),
      block_(std::make_unique<internal::BlockStreams>()) {
  out_->Pending() += internal::SealedHeader(header.version, internal::HeaderFields(header));
}

PartialWriter::~PartialWriter() = default;

void PartialWriter::WriteSection(const Tally& tally, const std::vector<TextPosition>& firstMet) {
  const internal::Tally& counted = internal::Internal(tally);
  const internal::Tally::KeyedOrder order = counted.OrderedWithKeys();
  std::string form;
  for (size_t i = 0; i < order.entries.size(); ++i) {
    const uint32_t entry = order.entries[i];
    form.clear();
    counted.AppendEntryPhrase(entry, form);
    // order.Key goes by the place in the order, while firstMet and the count go by the entry's
    // number in the tally.
    Add(order.Key(i), form, firstMet[entry], counted.EntryCount(entry));
  }
  EndSection();
}

// Only the folded phrase of a key is stored: a reader rebuilds its collation key with the
// header's collation, on threads of its own. A folded phrase shares a long prefix with the
// one before it in its block, so each stores only what differs; a form that is its folded
// phrase (most are) is stored as an empty one. The first entry of a block shares nothing,
// so that blocks decode apart.
void PartialWriter::Add(std::string_view key, std::string_view form, const TextPosition& firstMet,
                        int64_t count) {
  if (sections_ == sectionCount_)
    throw std::logic_error("A partial tally has a section for each length it holds");
  const size_t split = key.find('\0');
  if (split == std::string_view::npos)
    throw std::logic_error("A partial tally's key holds its folded phrase");
  if (!firstInSection_ && key <= lastKey_)
    throw std::logic_error("The entries of a partial tally come in ascending key order");
  const size_t decoded = key.size() + form.size();
  if (decoded + 40 > MaxDecodedBytes) throw std::length_error("A phrase too long for a partial tally");
  if (block_->Size() + decoded + 40 > MaxBlockBytes || decodedSize_ + decoded > MaxDecodedBytes) WriteBlock();
  const std::string_view folded = key.substr(split + 1);
  const std::string_view lastFolded =
      entryCount_ == 0 ? std::string_view() : std::string_view(lastKey_).substr(lastSplit_ + 1);
  const std::string_view lastForm = entryCount_ == 0 ? std::string_view() : std::string_view(lastForm_);
  const size_t foldedShared = SharedPrefix(lastFolded, folded);
  const size_t formShared = form == folded ? 0 : SharedPrefix(lastForm, form);
  block_->Add(foldedShared, folded.substr(foldedShared), form == folded ? 0 : formShared + 1,
              form == folded ? std::string_view() : form.substr(formShared), RangeOf(firstMet),
              static_cast<uint64_t>(count));
  lastForm_.assign(form);
  ++entryCount_;
  decodedSize_ += decoded;
  lastKey_.assign(key);
  lastSplit_ = split;
  firstInSection_ = false;
  if (block_->Size() >= BlockTarget || decodedSize_ >= DecodedTarget) WriteBlock();
}

// Which of the ranges covered holds `position`: all a merge needs to know of it, since the
// ranges of the partials merged are apart.
uint64_t PartialWriter::RangeOf(const TextPosition& position) const {
  // The position's second number is added to the start of its file, so it counts bytes from there.
  // A file that does not exist gives UINT64_MAX, which no range reaches, and so ends in the throw
  // below.
  const uint64_t at =
      position.file < fileStarts_.size() ? fileStarts_[position.file] + position.line : UINT64_MAX;
  const auto after =
      std::upper_bound(ranges_.begin(), ranges_.end(), at,
                       [](uint64_t offset, const ByteRange& range) { return offset < range.begin; });
  // With ranges 0 to 10 and 20 to 30, offset 25 gives range 1. Offset 15 lands after range 0 but
  // past its end and is refused.
  if (after == ranges_.begin() || at >= (after - 1)->end)
    throw std::logic_error("A phrase of a partial tally is first met in a range it covers");
  return uint64_t(after - ranges_.begin()) - 1;
}

void PartialWriter::WriteBlock() {
  out_->Write(internal::SealedBlock(entryCount_, uint32_t(decodedSize_),
                                    entryCount_ == 0 ? std::string() : block_->Joined()));
  *block_ = {};
  entryCount_ = 0;
  decodedSize_ = 0;
}

// A section ends in a block of no entries.
void PartialWriter::EndSection() {
  if (sections_ == sectionCount_)
    throw std::logic_error("A partial tally has a section for each length it holds");
  // Entries still waiting must go out before the end block, or they would land in the next
  // section. A section without phrases is the end block alone.
  if (entryCount_ > 0) WriteBlock();
  WriteBlock();
  ++sections_;
  // The next section starts from nothing, as StartSection does on the reading side; a prefix
  // shared across sections could not be decoded by a reader that skipped one.
  lastKey_.clear();
  lastForm_.clear();
  lastSplit_ = 0;
  firstInSection_ = true;
}

void PartialWriter::Finish() {
  if (sections_ != sectionCount_)
    throw std::logic_error("A partial tally has a section for each length it holds");
  // The closing magic lets ReadHeader tell a file that was cut short from a whole one by its last
  // bytes.
  out_->Pending() += Magic;
  out_->Flush();
}

namespace internal {

// A block read ahead: its frame and stored bytes, decoding on a thread of its own; or the
// end of the section, or what failed as it was read.
struct PendingBlock {
  ~PendingBlock() { reservedAhead -= reserved; }
  bool end = false;
  std::exception_ptr readFailure;
  std::string stored;
  size_t reserved = 0;  // of the budget of all readers
  DecodedBlock decoded;
  std::optional<Collation> collation;
  std::optional<BackgroundWork> work;  // last, so that it ends before what it fills goes
};

}  // namespace internal

PartialReader::PartialReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(size_t(1) << 20), maxAhead_(HardwareThreads()) {
  ReadHeader();
}

PartialReader::~PartialReader() = default;

void PartialReader::ReadHeader() {
  std::string magic(Magic.size(), '\0');
  try {
    ReadExactly(magic.data(), magic.size());
  } catch (const std::exception&) {  // a source that cannot be read at all, as a folder, is none either
    magic.clear();
  }
  if (magic != Magic) throw PartialError("Not a partial tally of quorvane-count");
  // A file that does not end in the trailer is cut short, unless the trailer is followed by
  // a few bytes more.
  if (const std::optional<std::string> tail = source_->Tail(2 * Magic.size())) {
    const std::string_view last(*tail);
    if (!last.ends_with(Magic)) {
      const size_t trailer = last.size() == 2 * Magic.size() ? last.find(Magic, 1) : std::string_view::npos;
      throw PartialError(trailer == std::string_view::npos ? "The partial tally is cut short"
                                                           : "The partial tally is damaged");
    }
  }
  // The version and the header's size come before its checksum: the size read is appended
  // to a chunk at a time, so a damaged one takes no more than the source holds.
  const auto varint = [this] {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      char byte;
      ReadExactly(&byte, 1);
      value |= uint64_t{static_cast<uint8_t>(byte) & 0x7fu} << shift;
      if (static_cast<uint8_t>(byte) < 0x80) return value;
    }
    Damaged();
  };
  const uint64_t version = varint();
  if (version != PartialFormatVersion) {
    throw PartialError("A partial tally of format version " + std::to_string(version) +
                       "; this quorvane-count reads version " + std::to_string(PartialFormatVersion));
  }
  std::string fields;
  char chunk[4096];
  for (uint64_t left = varint(); left > 0;) {
    const size_t n = size_t(std::min<uint64_t>(left, sizeof chunk));
    ReadExactly(chunk, n);
    fields.append(chunk, n);
    left -= n;
  }
  char checksum[ChecksumBytes];
  ReadExactly(checksum, ChecksumBytes);
  if (GetLittle(checksum, ChecksumBytes) != Checksum(fields)) Damaged();
  header_ = DecodeHeader(fields, version);
  try {
    collation_ = std::make_unique<Collation>(header_.collation);
  } catch (const std::runtime_error&) {  // no such collation is ever written
    Damaged();
  }
  covered_ = 0;
  for (const ByteRange& range : header_.ranges) covered_ += range.end - range.begin;
  rangeStarts_ = RangeStarts(header_);
}

void PartialReader::Rewind() {
  ahead_.clear();
  left_ = {};
  source_->Rewind();
  at_ = filled_ = 0;
  nextSection_ = 0;
  inSection_ = false;
  trailerRead_ = false;
  ReadHeader();
}

void PartialReader::Fill() {
  at_ = 0;
  filled_ = source_->Read(buffer_.data(), buffer_.size());
  // Callers come here only when the layout promises more bytes, so the end of the source is an
  // error and not a normal stop.
  if (filled_ == 0) throw PartialError("The partial tally is cut short");
}

void PartialReader::ReadExactly(char* out, size_t n) {
  while (n > 0) {
    // A value may lie across two fills of the buffer, so the copy goes on in pieces until all n
    // bytes are there.
    if (at_ == filled_) Fill();
    const size_t take = std::min(n, filled_ - at_);
    std::memcpy(out, buffer_.data() + at_, take);
    at_ += take;
    out += take;
    n -= take;
  }
}

bool PartialReader::Holds(int length) const {
  return std::find(header_.lengths.begin(), header_.lengths.end(), length) != header_.lengths.end();
}

// The stored bytes are checked before they are decompressed; the sizes in the frame are
// bounded before anything is allocated for them. `stored` holds the frame and the bytes.
bool PartialReader::ReadBlock(std::string& stored) {
  char bytes[FrameBytes];
  ReadExactly(bytes, FrameBytes);
  const Frame frame = FrameOf(bytes);
  if (frame.size > MaxBlockBytes || frame.stored > ZSTD_compressBound(frame.size) ||
      frame.entries > frame.size || frame.decoded > MaxDecodedBytes)
    Damaged();
  stored.assign(bytes, FrameBytes);
  stored.resize(FrameBytes + frame.stored);
  ReadExactly(stored.data() + FrameBytes, frame.stored);
  char checksum[ChecksumBytes];
  ReadExactly(checksum, ChecksumBytes);
  if (GetLittle(checksum, ChecksumBytes) != Checksum(stored)) Damaged();
  if (frame.entries == 0 && (frame.size != 0 || frame.decoded != 0)) Damaged();
  return frame.entries > 0;
}

// Always one block ahead, so that every reader goes on; more while the budget of all
// readers allows, each decoding on a thread of its own. What fails as it is read waits its
// turn, after the blocks before it.
void PartialReader::ReadAhead() {
  while (!aheadEnded_ && ahead_.size() < size_t(maxAhead_) &&
         (ahead_.empty() || reservedAhead.load() < AheadBytes)) {
    auto block = std::make_unique<internal::PendingBlock>();
    try {
      block->end = !ReadBlock(block->stored);
    } catch (...) {
      block->readFailure = std::current_exception();
    }
    aheadEnded_ = block->end || block->readFailure;
    if (!aheadEnded_) {
      const Frame frame = FrameOf(block->stored.data());
      block->reserved = block->stored.size() + frame.size + DecodingShare * frame.decoded;
      reservedAhead += block->reserved;
      block->collation.emplace(*collation_);
      block->work.emplace([b = block.get(), ranges = rangeStarts_.size(), covered = covered_] {
        DecodeBlock(b->stored, *b->collation, ranges, covered, b->decoded);
        std::string().swap(b->stored);
      });
    }
    ahead_.push_back(std::move(block));
  }
}

// A failure to read stays in front, so that it is what every later read gives.
bool PartialReader::TakeBlock() {
  ReadAhead();
  if (ahead_.front()->readFailure) std::rethrow_exception(ahead_.front()->readFailure);
  const std::unique_ptr<internal::PendingBlock> block = std::move(ahead_.front());
  ahead_.pop_front();
  if (block->end) {
    inSection_ = false;
    return false;
  }
  ReadAhead();
  block->work->Wait();
  if (block->decoded.counted > covered_ - sectionCount_) Damaged();
  sectionCount_ += block->decoded.counted;
  decoded_ = std::move(block->decoded.entries);
  left_ = decoded_;
  firstInBlock_ = true;
  return true;
}

void PartialReader::EndSection() {
  for (const auto& block : ahead_) {
    if (block->readFailure) std::rethrow_exception(block->readFailure);
    if (block->end) inSection_ = false;
  }
  ahead_.clear();
  left_ = {};
  while (inSection_) inSection_ = ReadBlock(skipped_);
}

void PartialReader::StartSection(int length) {
  if (!Holds(length))
    throw PartialError("The partial tally holds no phrases of " + std::to_string(length) +
                       (length == 1 ? " word" : " words"));
  EndSection();
  while (nextSection_ < header_.lengths.size() && header_.lengths[nextSection_] < length) {
    inSection_ = true;
    EndSection();
    ++nextSection_;
  }
  if (nextSection_ == header_.lengths.size())
    throw std::logic_error("Sections of a partial are read in order");
  ++nextSection_;
  inSection_ = true;
  aheadEnded_ = false;
  sectionCount_ = 0;
  lastKey_.clear();
  firstInSection_ = true;
}

// The entries of the block were checked as it was decoded; only the order against the block
// before is left to check.
bool PartialReader::Next(PartialEntry& entry) {
  if (!inSection_) return false;
  if (left_.empty() && !TakeBlock()) return false;
  entry.key.assign(left_.substr(0, internal::TakeVarint(left_)));
  left_.remove_prefix(entry.key.size());
  if (const uint64_t formCode = internal::TakeVarint(left_); formCode == 0) {
    entry.form.assign(entry.key, entry.key.find('\0') + 1);
  } else {
    entry.form.assign(left_.substr(0, formCode - 1));
    left_.remove_prefix(formCode - 1);
  }
  entry.firstMet = rangeStarts_[internal::TakeVarint(left_)];
  entry.count = int64_t(internal::TakeVarint(left_));
  if (firstInBlock_ && !firstInSection_ && entry.key <= lastKey_) Damaged();
  firstInBlock_ = false;
  firstInSection_ = false;
  if (left_.empty()) lastKey_ = entry.key;
  return true;
}

void PartialReader::ReadToEnd() {
  EndSection();
  // Sections that were not asked for are still walked to their end blocks, since the trailer comes
  // after the last of them.
  for (; nextSection_ < header_.lengths.size(); ++nextSection_) {
    inSection_ = true;
    EndSection();
  }
  // The flag lets a second call pass without looking for another trailer.
  if (!trailerRead_) {
    std::string magic(Magic.size(), '\0');
    ReadExactly(magic.data(), magic.size());
    if (magic != Magic) Damaged();
    trailerRead_ = true;
  }
  // Nothing may follow the trailer, neither in the buffer nor in the source. The extra read
  // overwrites the buffer, which is therefore marked empty below.
  if (at_ != filled_ || source_->Read(buffer_.data(), buffer_.size()) != 0) Damaged();
  at_ = filled_ = 0;
}

void PartialReader::Check(const std::vector<int>& lengths) {
  PartialEntry entry;
  for (const int length : lengths) {
    StartSection(length);
    // The entries are thrown away: decoding them runs the checks in Next. Lengths not listed get
    // only the checksum test, through ReadToEnd.
    while (Next(entry)) {
    }
  }
  ReadToEnd();
}

PartialHeader MergeHeaders(const std::vector<PartialHeader>& headers, const std::vector<std::string>& names) {
  PartialHeader merged = headers.front();
  merged.ranges.clear();
  std::vector<std::pair<ByteRange, size_t>> ranges;  // with the input that covers it
  for (size_t i = 0; i < headers.size(); ++i) {
    const PartialHeader& header = headers[i];
    const std::string& first = names.front();
    if (header.delimiters != merged.delimiters)
      throw PartialError("Counted with other delimiters than " + first, i);
    if (header.collation != merged.collation)
      throw PartialError("Ordered by another collation than " + first, i);
    const auto sameFiles = [](const PartialFile& a, const PartialFile& b) {
      return a.name == b.name && a.size == b.size;
    };
    if (!std::equal(header.files.begin(), header.files.end(), merged.files.begin(), merged.files.end(),
                    sameFiles))
      throw PartialError("Counted from other files than " + first, i);
    if (header.files != merged.files) throw PartialError("Read in another encoding than " + first, i);
    for (const ByteRange& range : header.ranges) ranges.emplace_back(range, i);
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const auto& a, const auto& b) { return a.first.begin < b.first.begin; });
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ByteRange& range = ranges[i].first;
    if (range.begin == range.end) continue;
    if (!merged.ranges.empty() && range.begin < merged.ranges.back().end) {
      throw PartialError("Covers bytes of the input that " + names[ranges[i - 1].second] + " covers too",
                         ranges[i].second);
    }
    if (!merged.ranges.empty() && range.begin == merged.ranges.back().end) {
      merged.ranges.back().end = range.end;
    } else {
      merged.ranges.push_back(range);
    }
  }
  return merged;
}

// Merges sorted inputs through a heap of input numbers, with the next entry of each in `heads`.
// Each input must give its keys in strictly ascending order. `take` gets each key once, with the
// counts added up and the form met first, and must copy what it keeps, because the entry is
// reused.
void MergeSections(const std::vector<PartialSource>& inputs,
                   const std::function<void(const PartialEntry&)>& take) {
  std::vector<PartialEntry> heads(inputs.size());
  // priority_queue puts the greatest on top, so ordering by the later key brings up the smallest.
  const auto later = [&](size_t a, size_t b) { return heads[a].key > heads[b].key; };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> queue(later);
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i](heads[i])) queue.push(i);
  }
  PartialEntry merged;
  while (!queue.empty()) {
    size_t i = queue.top();
    queue.pop();
    // heads[i] is changed only while i is out of the queue; changing the key of a queued input
    // would break the heap's order.
    merged = std::move(heads[i]);
    if (inputs[i](heads[i])) queue.push(i);
    // Gathers the same key from the other inputs: counts of 3, 4 and 1 reach `take` as one entry
    // of 8.
    while (!queue.empty() && heads[queue.top()].key == merged.key) {
      i = queue.top();
      queue.pop();
      PartialEntry& same = heads[i];
      if (__builtin_add_overflow(merged.count, same.count, &merged.count))
        throw PartialError("The counts of the partial tallies add up past what a count can hold", i);
      // The form comes from the earliest range, as in a count of the whole text in one pass,
      // whatever order the inputs are given in.
      if (same.firstMet < merged.firstMet) {
        merged.form = std::move(same.form);
        merged.firstMet = same.firstMet;
      }
      if (inputs[i](heads[i])) queue.push(i);
    }
    take(merged);
  }
}

}  // namespace quorvane
