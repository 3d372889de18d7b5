#include "engine/internal/Lexicon.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucasemap.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quorvane::internal {

namespace {

uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint64_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Words are short: their last bytes are read in a few fixed-size loads, which may overlap,
// rather than by a copy of variable length.
inline uint64_t HashBytes(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  uint64_t tail = 0;
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) h = MixBits(h ^ Load64(p + i));
    tail = Load64(p + n - 8);
  } else if (n >= 4) {
    tail = Load32(p) | (Load32(p + n - 4) << 32);
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    tail = byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
  }
  return MixBits(h ^ tail);
}

}  // namespace

uint32_t StringPool::Intern(std::string_view text) { return Intern(text, HashBytes(text)); }

std::optional<uint32_t> StringPool::Find(std::string_view text) const {
  return index_.Find(HashBytes(text), [&](uint32_t known) { return Text(known) == text; });
}

uint32_t StringPool::Intern(std::string_view text, uint64_t hash) {
  const auto newId = static_cast<uint32_t>(size());
  const uint32_t id = index_.FindOrAdd(hash, newId, [&](uint32_t known) { return Text(known) == text; });
  if (id == newId) {
    text_.append(text);
    starts_.push_back(text_.size());
  }
  return id;
}

// As in Tally::TallyPhrase, in sweeps over the batch: fetch every table slot, then where a
// slot most likely names the text, its start, then its bytes; then intern.
void StringPool::InternBatch(const std::string_view* texts, size_t count, uint32_t* ids) {
  std::array<uint64_t, MaxBatch> hashes;
  std::array<std::optional<uint32_t>, MaxBatch> candidates;
  for (size_t i = 0; i < count; ++i) {
    hashes[i] = HashBytes(texts[i]);
    index_.Prefetch(hashes[i]);
  }
  for (size_t i = 0; i < count; ++i) {
    candidates[i] = index_.Candidate(hashes[i]);
    if (candidates[i]) __builtin_prefetch(&starts_[*candidates[i]]);
  }
  for (size_t i = 0; i < count; ++i) {
    if (candidates[i]) __builtin_prefetch(text_.data() + starts_[*candidates[i]]);
  }
  for (size_t i = 0; i < count; ++i) ids[i] = Intern(texts[i], hashes[i]);
}

void StringPool::Clear() {
  text_.clear();
  starts_.assign(1, 0);
  index_.Clear();
}

void Lexicon::InternBatch(const std::string_view* words, size_t count, WordId* ids) {
  spellings_.InternBatch(words, count, ids);
  // New spellings got the next ids in order of first appearance in the batch.
  for (size_t i = 0; i < count; ++i) {
    if (ids[i] == foldedOf_.size()) foldedOf_.push_back(folded_.Intern(CaselessForm(words[i])));
  }
}

std::vector<WordId> Lexicon::Absorb(const Lexicon& other) {
  std::vector<WordId> ids(other.SpellingCount());
  std::array<std::string_view, StringPool::MaxBatch> spellings;
  for (size_t first = 0; first < ids.size(); first += spellings.size()) {
    const size_t count = std::min(spellings.size(), ids.size() - first);
    for (size_t i = 0; i < count; ++i) spellings[i] = other.Text(static_cast<WordId>(first + i));
    spellings_.InternBatch(spellings.data(), count, ids.data() + first);
    for (size_t i = 0; i < count; ++i) {
      const auto word = static_cast<WordId>(first + i);
      if (ids[first + i] == foldedOf_.size())
        foldedOf_.push_back(folded_.Intern(other.FoldedText(other.Folded(word))));
    }
  }
  return ids;
}

void Lexicon::Clear() {
  spellings_.Clear();
  folded_.Clear();
  foldedOf_.clear();
}

namespace {

// Full case folding of UTF-8 text.
std::string FoldCase(std::string_view text) {
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> opened(
        ucasemap_open("", U_FOLD_CASE_DEFAULT, &status), ucasemap_close);
    if (U_FAILURE(status)) throw std::runtime_error("Cannot open ICU's case folding");
    return opened;
  }();

  // Folding rarely grows text by more than a few bytes; retry with the size ICU asks for.
  std::string folded(text.size() + 16, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucasemap_utf8FoldCase(map.get(), folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      folded.resize(static_cast<size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("Case folding failed");
    folded.resize(static_cast<size_t>(length));
    return folded;
  }
}

// The canonical decomposition (NFD) of UTF-8 text.
std::string Decompose(std::string_view text) {
  static const icu::Normalizer2* const nfd = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("Cannot open ICU's normalization");
    return instance;
  }();
  std::string decomposed;
  decomposed.reserve(text.size() + 8);
  icu::StringByteSink<std::string> sink(&decomposed);
  UErrorCode status = U_ZERO_ERROR;
  nfd->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                     status);
  if (U_FAILURE(status)) throw std::runtime_error("Normalization failed");
  return decomposed;
}

}  // namespace

// Unicode's canonical caseless matching: the first decomposition lets folding see the
// letters inside precomposed characters, the second puts the marks folding produced in
// canonical order.
std::string CaselessForm(std::string_view text) {
  if (IsAscii(text)) {
    std::string folded(text);
    for (char& c : folded) c = AsciiLower(c);
    return folded;
  }
  return Decompose(FoldCase(Decompose(text)));
}

}  // namespace quorvane::internal
