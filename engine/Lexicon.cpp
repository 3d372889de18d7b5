/*
 * Gives each distinct text a dense number and links each spelling of a word to its case-folded
 * form. Lexicon::Intern numbers the spelling in one StringPool and, the first time it is met,
 * folds it and numbers the result in a second one, so folding runs once a spelling. A pool keeps
 * its texts end to end and finds them again by hash, then by comparison.
 */
#include "Lexicon.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unicode/ucasemap.h>

namespace {

// The size goes into the seed because the tail is padded with zeros: without it "a" and "a"
// followed by a zero byte would hash alike.
uint64_t HashBytes(std::string_view s) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, s.data() + i, 8);
    h = MixBits(h ^ chunk);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  return MixBits(h ^ tail);
}

}  // namespace

uint32_t StringPool::Intern(std::string_view text) {
  const auto newId = static_cast<uint32_t>(size());
  const uint32_t id =
      index_.FindOrAdd(HashBytes(text), newId, [&](uint32_t known) { return Text(known) == text; });
  // Getting newId back means the text is new. After "to" and "be", starts_ is 0, 2, 4, so text 1
  // lies from 2 to 4.
  if (id == newId) {
    text_.append(text);
    starts_.push_back(text_.size());
  }
  return id;
}

void StringPool::Clear() {
  text_.clear();
  starts_.assign(1, 0);
  index_.Clear();
}

WordId Lexicon::Intern(std::string_view word) {
  const auto known = static_cast<WordId>(spellings_.size());
  const WordId id = spellings_.Intern(word);
  // foldedOf_ grows in step with spellings_, which lets a WordId index it.
  if (id == known) foldedOf_.push_back(folded_.Intern(FoldCase(word)));
  return id;
}

void Lexicon::Clear() {
  spellings_.Clear();
  folded_.Clear();
  foldedOf_.clear();
}

std::string FoldCase(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string folded(text);
    for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return folded;
  }
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> opened(
        ucasemap_open("", U_FOLD_CASE_DEFAULT, &status), ucasemap_close);
    if (U_FAILURE(status)) throw std::runtime_error("Cannot open ICU's case folding");
    return opened;
  }();
  UErrorCode status = U_ZERO_ERROR;

  // Folding rarely grows text by more than a few bytes; retry with the size ICU asks for.
  std::string folded(text.size() + 16, '\0');
  for (;;) {
    // ICU does nothing when handed a failed status, so the overflow must be cleared before the
    // retry.
    status = U_ZERO_ERROR;
    const int32_t length =
        ucasemap_utf8FoldCase(map.get(), folded.data(), static_cast<int32_t>(folded.size()),
                              text.data(), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      folded.resize(static_cast<size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("Case folding failed");
    folded.resize(static_cast<size_t>(length));
    return folded;
  }
}
