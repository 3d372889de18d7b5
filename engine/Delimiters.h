#pragma once
// What a word is: a maximal run of characters that are not delimiters.
// Text is UTF-8 and each code point is one character; a byte that is not part of
// well-formed UTF-8 is a word character of its own, so no text is ever dropped.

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
  // The set of DefaultDelimiterText: the blank and ( ) , - . : ; < = > ? [ ] { }
  static DelimiterSet Default();

  bool Contains(char32_t c) const {
    if (c < 256) return (latin_[c >> 6] >> (c & 63)) & 1;
    return ContainsOther(c);
  }
  void Add(char32_t c);
  // Every member in ascending order.
  std::vector<char32_t> Members() const;

 private:
  bool ContainsOther(char32_t c) const;

  std::array<uint64_t, 4> latin_{};  // code points 0 to 255, one bit each
  std::vector<char32_t> others_;     // any higher code point, sorted
};

// The set holding the blank and every character of `delimiterText`.
DelimiterSet RebuildDelimiters(std::string_view delimiterText);

struct ScannedWord {
  std::string_view word;  // empty when the line held no further word
  char32_t endChar = 0;   // the delimiter right after the word; a blank at the end of the line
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
