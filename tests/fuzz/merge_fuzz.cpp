// Fuzzes the merge of partial tallies: whatever the bytes, each partial is refused with a
// PartialError or merged, never crashes, and never allocates more than its bytes justify
// (libFuzzer's -malloc_limit_mb catches that). The first byte picks how the rest is read:
// even, as it is; odd, with every checksum made to hold, so that the fields behind them are
// fuzzed too. The rest is one partial, or two where a second one's start follows the first.
// A merge that succeeds gives keys ascending, counts of at least 1, adding up to no more
// than the bytes the partials cover.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PartialTally.h"
#include "engine/internal/PartialEncoding.h"

using namespace quorvane;
using internal::PartialMagic;

namespace {

void Require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "Invariant broken: %s\n", invariant);
  std::abort();
}

class BytesSource : public ByteSource {
 public:
  explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::optional<std::string> Tail(size_t size) override {
    return bytes_.substr(bytes_.size() - std::min(size, bytes_.size()));
  }
  void Rewind() override { at_ = 0; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

void PutChecksum(std::string& bytes, size_t at, std::string_view of) {
  uint64_t checksum = internal::PartialChecksum(of);
  for (size_t i = 0; i < 8; ++i, checksum >>= 8) bytes[at + i] = char(checksum);
}

uint32_t Little32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

// `bytes` with the checksum of the header and of each block that its frames lead to made
// to hold, as far as they fit.
std::string Resealed(std::string bytes) {
  size_t at = PartialMagic.size();
  for (int varints = 0; varints < 2 && at < bytes.size(); ++varints) {
    uint64_t value = 0;
    for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
      const uint8_t byte = uint8_t(bytes[at++]);
      value |= uint64_t(byte & 0x7f) << shift;
      if (byte < 0x80) break;
    }
    if (varints == 1) {
      if (value > bytes.size() - at || bytes.size() - at - value < 8) return bytes;
      PutChecksum(bytes, at + value, std::string_view(bytes).substr(at, value));
      at += value + 8;
    }
  }
  constexpr size_t FrameBytes = 16;
  while (at + FrameBytes <= bytes.size()) {
    const uint64_t stored = Little32(bytes, at + 8);
    if (stored > bytes.size() - at - FrameBytes || bytes.size() - at - FrameBytes - stored < 8) break;
    PutChecksum(bytes, at + FrameBytes + stored, std::string_view(bytes).substr(at, FrameBytes + stored));
    at += FrameBytes + stored + 8;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool reseal = data[0] & 1;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t second = rest.find(std::string(PartialMagic) + char(PartialFormatVersion), 1);
  std::vector<std::string> partials = {std::string(rest.substr(0, second))};
  if (second != std::string_view::npos) partials.emplace_back(rest.substr(second));
  try {
    std::vector<std::unique_ptr<PartialReader>> readers;
    std::vector<PartialHeader> headers;
    for (const std::string& partial : partials) {
      readers.push_back(std::make_unique<PartialReader>(
          std::make_unique<BytesSource>(reseal ? Resealed(partial) : partial)));
      headers.push_back(readers.back()->Header());
    }
    const PartialHeader merged =
        MergeHeaders(headers, std::vector<std::string>(partials.size(), "a partial"));
    uint64_t covered = 0;
    for (const ByteRange& range : merged.ranges) covered += range.end - range.begin;
    const std::vector<int> lengths = headers.front().lengths;
    for (const auto& reader : readers) {
      reader->Check(lengths);
      reader->Rewind();
    }
    std::vector<PartialSource> inputs;
    for (const auto& reader : readers)
      inputs.push_back([r = reader.get()](PartialEntry& e) { return r->Next(e); });
    for (const int length : lengths) {
      for (const auto& reader : readers) reader->StartSection(length);
      std::string last;
      bool first = true;
      uint64_t total = 0;
      MergeSections(inputs, [&](const PartialEntry& entry) {
        Require(first || entry.key > last, "merged keys ascend");
        Require(entry.count >= 1, "merged counts are at least 1");
        total += uint64_t(entry.count);
        Require(total <= covered, "the counts add up to no more than the bytes covered");
        last = entry.key;
        first = false;
      });
    }
  } catch (const PartialError&) {
    // Refused: what a damaged partial must give.
  }
  return 0;
}
