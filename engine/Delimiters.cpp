#include "engine/Delimiters.h"

#include <unicode/utf8.h>
#include <algorithm>

namespace quorvane {

namespace {

// Decodes the character of more than one byte at `i` and moves past it; ill-formed UTF-8
// yields a negative value.
int32_t NextMultiByteCodePoint(std::string_view text, size_t& i) {
  int32_t c;
  int32_t pos = static_cast<int32_t>(i);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  U8_NEXT(bytes, pos, length, c);
  i = static_cast<size_t>(pos);
  return c;
}

// Decodes the character at `i` and moves past it; ill-formed UTF-8 yields a negative value.
inline int32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) [[likely]] {
    ++i;
    return byte;
  }
  return NextMultiByteCodePoint(text, i);
}

inline bool IsDelimiter(int32_t c, const DelimiterSet& delimiters) {
  return c >= 0 && delimiters.Contains(static_cast<char32_t>(c));
}

}  // namespace

const std::string_view DefaultDelimiterText = " . , ? : - = { } [ ] ( ) > < ;";

// The characters with Unicode's White_Space property: U+0009 to U+000D, the blank, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr char32_t WhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                   0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                   0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

DelimiterSet::DelimiterSet() {
  for (const char32_t c : WhiteSpace) AddSeparating(c);
}

DelimiterSet DelimiterSet::Default() { return RebuildDelimiters(DefaultDelimiterText); }

void DelimiterSet::AddSeparating(char32_t c) {
  if (c < 256) {
    separating_[c >> 6] |= uint64_t{1} << (c & 63);
    return;
  }
  const auto at = std::lower_bound(otherSeparating_.begin(), otherSeparating_.end(), c);
  if (at == otherSeparating_.end() || *at != c) otherSeparating_.insert(at, c);
}

void DelimiterSet::Add(char32_t c) {
  if (c == U' ') return;
  AddSeparating(c);
  if (c < 256) {
    breaking_[c >> 6] |= uint64_t{1} << (c & 63);
    return;
  }
  const auto at = std::lower_bound(otherBreaking_.begin(), otherBreaking_.end(), c);
  if (at == otherBreaking_.end() || *at != c) otherBreaking_.insert(at, c);
}

std::vector<char32_t> DelimiterSet::Members() const {
  std::vector<char32_t> members;
  for (char32_t c = 0; c < 256; ++c) {
    if (c == U' ' || Breaks(c)) members.push_back(c);
  }
  members.insert(members.end(), otherBreaking_.begin(), otherBreaking_.end());
  return members;
}

bool DelimiterSet::ContainsOther(char32_t c) const {
  return std::binary_search(otherSeparating_.begin(), otherSeparating_.end(), c);
}

DelimiterSet RebuildDelimiters(std::string_view delimiterText) {
  DelimiterSet set;
  for (size_t i = 0; i < delimiterText.size();) {
    // A stray byte of broken UTF-8 is a word character in text, so it never becomes a delimiter.
    const int32_t c = NextCodePoint(delimiterText, i);
    if (c >= 0) set.Add(static_cast<char32_t>(c));
  }
  return set;
}

ScannedWord NextWord(std::string_view& line, const DelimiterSet& delimiters) {
  size_t from = 0;
  for (size_t next = 0; from < line.size(); from = next) {
    if (!IsDelimiter(NextCodePoint(line, next), delimiters)) break;
  }
  if (from == line.size()) {
    line = {};
    return {};
  }
  size_t end = from;
  size_t next = from;
  int32_t c = NextCodePoint(line, next);  // the first character is a word character
  while (next < line.size()) {
    end = next;
    c = NextCodePoint(line, next);
    if (IsDelimiter(c, delimiters)) {
      const auto endChar = static_cast<char32_t>(c);
      const ScannedWord scanned{line.substr(from, end - from), delimiters.Breaks(endChar) ? endChar : U' '};
      line.remove_prefix(next);
      return scanned;
    }
  }
  const ScannedWord scanned{line.substr(from), U' '};
  line = {};
  return scanned;
}

std::string_view Trim(std::string_view line) {
  const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!line.empty() && isTrimmed(line.front())) line.remove_prefix(1);
  while (!line.empty() && isTrimmed(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace quorvane
