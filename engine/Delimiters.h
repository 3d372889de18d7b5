#pragma once
// What a word is: a maximal run of characters that are not delimiters.
// Text is UTF-8 and each code point is one character; a byte that is not part of
// well-formed UTF-8 is a word character of its own, so no text is ever dropped.
// Every character with Unicode's White_Space property (tab, no-break space, ...) separates
// words as the blank does and, like it, never breaks a phrase, unless the delimiter text
// names it: then it breaks phrases as any other delimiter does.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvane {

// The delimiter field's text at start, written once for the engine, the window and
// quorvane-count. Its blanks are only for readability.
extern const std::string_view DefaultDelimiterText;

class DelimiterSet {
 public:
  // The blanks of every kind, and no other delimiter.
  DelimiterSet();
  // The set of DefaultDelimiterText: the blank and ( ) , - . : ; < = > ? [ ] { }
  static DelimiterSet Default();

  // Whether `c` separates words: a blank of any kind or a delimiter.
  bool Contains(char32_t c) const {
    if (c < 256) return (separating_[c >> 6] >> (c & 63)) & 1;
    return ContainsOther(c);
  }
  // Whether `c` breaks the running phrase when it directly follows a word.
  bool Breaks(char32_t c) const {
    if (c < 256) return (breaking_[c >> 6] >> (c & 63)) & 1;
    return std::binary_search(otherBreaking_.begin(), otherBreaking_.end(), c);
  }
  // Makes `c` a delimiter that breaks phrases; the blank itself never does.
  void Add(char32_t c);
  // The blank and every character added, in ascending order: what the set was made from.
  std::vector<char32_t> Members() const;

 private:
  bool ContainsOther(char32_t c) const;
  void AddSeparating(char32_t c);

  std::array<uint64_t, 4> separating_{};  // code points 0 to 255, one bit each
  std::array<uint64_t, 4> breaking_{};
  std::vector<char32_t> otherSeparating_;  // any higher code point, sorted
  std::vector<char32_t> otherBreaking_;
};

// The set holding the blank and every character of `delimiterText`.
DelimiterSet RebuildDelimiters(std::string_view delimiterText);

struct ScannedWord {
  std::string_view word;  // empty when the line held no further word
  // The delimiter right after the word; a blank at the end of the line, and for any
  // character that separates words without breaking phrases.
  char32_t endChar = 0;
};

// Takes the first word off the front of `line`, with the one character that ended it.
// Leading delimiters are skipped unreported; the end of the line counts as a blank.
ScannedWord NextWord(std::string_view& line, const DelimiterSet& delimiters);

// Removes code points 0 to 32 (the blank and the control characters) from both ends.
std::string_view Trim(std::string_view line);

// The words of a text (lines separated by '\n') as the counting pass takes them: line by
// line, each line trimmed first. The words are views into the text.
class WordStream {
 public:
  WordStream(std::string_view text, const DelimiterSet& delimiters) : text_(text), delimiters_(delimiters) {}

  // The next word with its ending character; false at the end of the text.
  bool Next(ScannedWord& scanned) {
    for (;;) {
      if (!line_.empty()) {
        scanned = NextWord(line_, delimiters_);
        if (!scanned.word.empty()) return true;
      }
      if (text_.empty()) return false;
      const size_t end = text_.find('\n');
      line_ = Trim(text_.substr(0, end));
      text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
    }
  }

 private:
  std::string_view text_;  // the lines not yet begun
  std::string_view line_;  // the unread rest of the current line
  const DelimiterSet& delimiters_;
};

// Whether the character that ended a word breaks the running phrase: any delimiter but the blank.
inline bool IsPhraseBreak(char32_t endChar) { return endChar != U' '; }

}  // namespace quorvane
