#include "engine/PartialTally.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <queue>

#include "engine/internal/BlockOutput.h"
#include "engine/internal/Tally.h"
#include "engine/internal/Varint.h"

namespace quorvane {

using internal::PutVarint;

namespace {

// At the start and as the trailer.
constexpr std::string_view Magic = "QVPARTIAL";

void PutBytes(std::string& out, std::string_view bytes) {
  PutVarint(out, bytes.size());
  out += bytes;
}

size_t SharedPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return i + size_t(__builtin_ctzll(x ^ y) / 8);  // little-endian: the lowest byte first
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Whether `key`, whose first `shared` bytes are those of `last`, sorts after it.
bool SortsAfter(std::string_view key, std::string_view last, size_t shared) {
  return key.substr(shared) > last.substr(shared);
}

// The folded phrase at the end of a key, after the collation key's zero byte.
std::string_view FoldedOfKey(std::string_view key) { return key.substr(key.find('\0') + 1); }

std::string EncodeHeader(const PartialHeader& header) {
  std::string out(Magic);
  PutVarint(out, header.version);
  PutVarint(out, header.delimiters.size());
  for (const char32_t c : header.delimiters) PutVarint(out, c);
  PutBytes(out, header.collation);
  PutVarint(out, header.files.size());
  for (const PartialFile& file : header.files) {
    PutBytes(out, file.name);
    PutVarint(out, file.size);
  }
  PutVarint(out, header.ranges.size());
  for (const ByteRange& range : header.ranges) {
    PutVarint(out, range.begin);
    PutVarint(out, range.end);
  }
  return out;
}

}  // namespace

PartialWriter::PartialWriter(const PartialHeader& header, ByteSink sink)
    : out_(std::make_unique<internal::BlockOutput>(std::move(sink))) {
  out_->Pending() += EncodeHeader(header);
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
    Add(order.Key(i), form, firstMet[entry], counted.EntryCount(entry));
  }
  EndSection();
}

// Keys share long prefixes with the key before them, so each stores only what differs; a
// form that is its folded phrase (most are) is stored as an empty one.
void PartialWriter::Add(std::string_view key, std::string_view form, const TextPosition& firstMet,
                        int64_t count) {
  const size_t shared = SharedPrefix(lastKey_, key);
  if (entryCount_ > 0 && !SortsAfter(key, lastKey_, shared))
    throw std::logic_error("The entries of a partial tally come in ascending key order");
  PutVarint(entries_, shared);
  PutBytes(entries_, key.substr(shared));
  PutBytes(entries_, form == FoldedOfKey(key) ? std::string_view() : form);
  PutVarint(entries_, firstMet.file);
  PutVarint(entries_, firstMet.line);
  PutVarint(entries_, firstMet.column);
  PutVarint(entries_, static_cast<uint64_t>(count));
  lastKey_.assign(key);
  ++entryCount_;
}

// A section starts with its length in bytes and its entry count.
void PartialWriter::EndSection() {
  if (sections_ == 3) throw std::logic_error("A partial tally has three sections");
  std::string count;
  PutVarint(count, entryCount_);
  PutVarint(out_->Pending(), count.size() + entries_.size());
  out_->Pending() += count;
  out_->Write(entries_);
  ++sections_;
  entries_.clear();
  entryCount_ = 0;
  lastKey_.clear();
}

void PartialWriter::Finish() {
  if (sections_ != 3) throw std::logic_error("A partial tally has three sections");
  out_->Pending() += Magic;
  out_->Flush();
}

PartialReader::PartialReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(size_t(1) << 20) {
  std::string magic;
  try {
    AppendBytes(Magic.size(), magic);
  } catch (const std::exception&) {  // a source that cannot be read at all, as a folder, is none either
    magic.clear();
  }
  if (magic != Magic) throw PartialError("Not a partial tally of quorvane-count");
  if (const std::optional<std::string> tail = source_->Tail(2 * Magic.size())) {
    if (tail->size() < 2 * Magic.size() || std::string_view(*tail).substr(Magic.size()) != Magic)
      throw PartialError("The partial tally is cut short");
  }
  header_.version = Varint();
  if (header_.version != PartialFormatVersion) {
    throw PartialError("A partial tally of format version " + std::to_string(header_.version) +
                       "; this quorvane-count reads version " + std::to_string(PartialFormatVersion));
  }
  header_.delimiters.resize(Varint());
  for (char32_t& c : header_.delimiters) c = static_cast<char32_t>(Varint());
  AppendBytes(Varint(), header_.collation);
  header_.files.resize(Varint());
  for (PartialFile& file : header_.files) {
    AppendBytes(Varint(), file.name);
    file.size = Varint();
  }
  header_.ranges.resize(Varint());
  for (ByteRange& range : header_.ranges) {
    range.begin = Varint();
    range.end = Varint();
  }
}

void PartialReader::Fill() {
  at_ = 0;
  filled_ = source_->Read(buffer_.data(), buffer_.size());
  if (filled_ == 0) throw PartialError("The partial tally is cut short");
}

uint8_t PartialReader::Byte() {
  if (at_ == filled_) Fill();
  ++consumed_;
  return static_cast<uint8_t>(buffer_[at_++]);
}

uint64_t PartialReader::Varint() {
  uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const uint8_t byte = Byte();
    value |= uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) return value;
  }
  throw PartialError("The partial tally is damaged");
}

void PartialReader::AppendBytes(size_t n, std::string& out) {
  while (n > 0) {
    if (at_ == filled_) Fill();
    const size_t take = std::min(n, filled_ - at_);
    out.append(buffer_.data() + at_, take);
    at_ += take;
    consumed_ += take;
    n -= take;
  }
}

void PartialReader::Skip(uint64_t n) {
  while (n > 0) {
    if (at_ == filled_) Fill();
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n, filled_ - at_));
    at_ += take;
    consumed_ += take;
    n -= take;
  }
}

void PartialReader::StartSection(int length) {
  // The rest of the section being read, then whole sections up to the one asked for.
  if (section_ >= 2) Skip(sectionEnd_ - consumed_);
  while (section_ < length) {
    ++section_;
    const uint64_t bytes = Varint();
    sectionEnd_ = consumed_ + bytes;
    if (section_ < length) Skip(bytes);
  }
  leftInSection_ = Varint();
  lastKey_.clear();
  firstInSection_ = true;
}

bool PartialReader::Next(PartialEntry& entry) {
  if (leftInSection_ == 0) return false;
  --leftInSection_;
  const uint64_t shared = Varint();
  if (shared > lastKey_.size()) throw PartialError("The partial tally is damaged");
  std::string& key = entry.key;
  key.assign(lastKey_, 0, shared);
  AppendBytes(Varint(), key);
  if (!firstInSection_ && !SortsAfter(key, lastKey_, shared))
    throw PartialError("The partial tally is damaged");
  firstInSection_ = false;
  entry.form.clear();
  AppendBytes(Varint(), entry.form);
  if (entry.form.empty()) entry.form.assign(FoldedOfKey(key));
  entry.firstMet.file = Varint();
  entry.firstMet.line = Varint();
  entry.firstMet.column = Varint();
  entry.count = static_cast<int64_t>(Varint());
  lastKey_ = key;
  return true;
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
    if (header.files != merged.files) throw PartialError("Counted from other files than " + first, i);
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

void MergeSections(const std::vector<PartialSource>& inputs,
                   const std::function<void(const PartialEntry&)>& take) {
  std::vector<PartialEntry> heads(inputs.size());
  const auto later = [&](size_t a, size_t b) { return heads[a].key > heads[b].key; };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> queue(later);
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i](heads[i])) queue.push(i);
  }
  PartialEntry merged;
  while (!queue.empty()) {
    size_t i = queue.top();
    queue.pop();
    merged = std::move(heads[i]);
    if (inputs[i](heads[i])) queue.push(i);
    while (!queue.empty() && heads[queue.top()].key == merged.key) {
      i = queue.top();
      queue.pop();
      PartialEntry& same = heads[i];
      merged.count += same.count;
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
