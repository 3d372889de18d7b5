/*
 * Cuts lines into words and checks both the words and the character reported as ending each one.
 * Scan calls NextWord in a loop; NextWord takes the line by reference and shortens it, so each
 * call goes on where the last one stopped, until the line is empty. The delimiter sets come from
 * DelimiterSet::Default or from RebuildDelimiters, and two questions are asked of them: Contains,
 * whether a character separates words, and Breaks, whether it does so as more than a blank. Trim
 * is tested by itself at the end.
 */
#include "engine/Delimiters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvane;

namespace {

struct Taken {
  std::string word;
  char32_t endChar;
  bool operator==(const Taken&) const = default;
};

// GoogleTest finds this operator because it shares a namespace with Taken, and uses it to print
// words when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Taken& t) {
  // The cast is needed: C++20 deletes the stream operator that would print a char32_t to a char
  // stream.
  return out << '"' << t.word << "\" ended by U+" << std::hex << uint32_t(t.endChar);
}

// Every word NextWord takes off the line, until the line is used up.
std::vector<Taken> Scan(std::string_view line, const DelimiterSet& delimiters) {
  std::vector<Taken> taken;
  while (!line.empty()) {
    const ScannedWord scanned = NextWord(line, delimiters);
    // An empty word means that nothing but delimiters was left. Leaving the loop here also keeps a
    // NextWord that fails to shorten the line from hanging the test.
    if (scanned.word.empty()) {
      EXPECT_TRUE(line.empty()) << "an empty word must use up the line";
      break;
    }
    taken.push_back({std::string(scanned.word), scanned.endChar});
  }
  return taken;
}

struct ScanCase {
  const char* name;
  std::string delimiterText;  // "default" keeps the start set
  std::string line;
  std::vector<Taken> expected;
};

TEST(NextWord, TakesWordsWithTheirEndingCharacter) {
  const std::vector<ScanCase> cases = {
      {"two words", "default", "alpha beta", {{"alpha", U' '}, {"beta", U' '}}},
      {"closing bracket ends a word", "default", "(note) end", {{"note", U')'}, {"end", U' '}}},
      {"only delimiters", "default", ", . ;", {}},
      {"trailing period", "default", "word.", {{"word", U'.'}}},
      {"apostrophe and ! are word characters", "default", "don't stop!", {{"don't", U' '}, {"stop!", U' '}}},
      {"double quotes stay in the word",
       "default",
       "the \"Show\" buttons",
       {{"the", U' '}, {"\"Show\"", U' '}, {"buttons", U' '}}},
      {"only the first delimiter after a word is reported",
       "default",
       "a ,; b-c",
       {{"a", U' '}, {"b", U'-'}, {"c", U' '}}},
      {"a letter made a delimiter", "x", "axb c", {{"a", U'x'}, {"b", U' '}, {"c", U' '}}},
      {"empty delimiter text leaves the blank", "", "a,b c", {{"a,b", U' '}, {"c", U' '}}},
      {"tab separates words as the blank does", "default", "a\tb c", {{"a", U' '}, {"b", U' '}, {"c", U' '}}},
      {"no-break space before a delimiter", "default", "dit\u00a0: oui", {{"dit", U' '}, {"oui", U' '}}},
      {"a tab in the delimiter text breaks", "\t", "a\tb", {{"a", U'\t'}, {"b", U' '}}},
      {"non-ASCII delimiter", "\u2014", "ja\u2014nein", {{"ja", U'\u2014'}, {"nein", U' '}}},
      {"Latin-1 delimiter next to multi-byte letters",
       "\u00ab\u00bb",
       "\u00abgr\u00fc\u00df\u00bb dich",
       {{"gr\u00fc\u00df", U'\u00bb'}, {"dich", U' '}}},
      {"multi-byte letters are never split",
       "default",
       "\u00e9t\u00e9 \u65e5\u672c",
       {{"\u00e9t\u00e9", U' '}, {"\u65e5\u672c", U' '}}},
      {"invalid bytes are word characters",
       "default",
       "ab\xff\xc3 c\x80.",
       {{"ab\xff\xc3", U' '}, {"c\x80", U'.'}}},
      {"truncated sequence before a delimiter", "default", "a\xe2\x80.b", {{"a\xe2\x80", U'.'}, {"b", U' '}}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DelimiterSet set =
        c.delimiterText == "default" ? DelimiterSet::Default() : RebuildDelimiters(c.delimiterText);
    EXPECT_EQ(Scan(c.line, set), c.expected);
  }
}

TEST(NextWord, LeavesTheRestAfterTheEndingCharacter) {
  // The opening bracket is skipped and the closing one is used up with the word, which leaves both
  // blanks for the next call.
  std::string_view line = "(note)  end";
  const ScannedWord first = NextWord(line, DelimiterSet::Default());
  EXPECT_EQ(first.word, "note");
  EXPECT_EQ(line, "  end");  // the delimiters after the ending character stay
  std::string_view onlyDelimiters = ", . ;";
  EXPECT_TRUE(NextWord(onlyDelimiters, DelimiterSet::Default()).word.empty());
  EXPECT_TRUE(onlyDelimiters.empty());
}

TEST(Delimiters, DefaultAndRebuiltSets) {
  const std::string defaultField = " . , ? : - = { } [ ] ( ) > < ;";
  // In ascending order, because Members is compared with this string element by element below.
  const std::u32string defaults = U" (),-.:;<=>?[]{}";
  const std::u32string blanks =
      U"\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007"
      U"\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000";
  const DelimiterSet start = DelimiterSet::Default();
  const DelimiterSet rebuilt = RebuildDelimiters(defaultField);
  // The bound takes in U+3000, the last of the blanks.
  for (char32_t c = 0; c < 0x3001; ++c) {
    // The blank is a member of the set, yet it only separates: Contains is true for it and Breaks
    // is false.
    const bool breaks = c != U' ' && defaults.find(c) != std::u32string::npos;
    const bool separates = breaks || blanks.find(c) != std::u32string::npos;
    for (const DelimiterSet* set : {&start, &rebuilt}) {
      ASSERT_EQ(set->Contains(c), separates) << "U+" << std::hex << uint32_t(c);
      ASSERT_EQ(set->Breaks(c), breaks) << "U+" << std::hex << uint32_t(c);
    }
  }
  EXPECT_EQ(start.Members(), std::vector<char32_t>(defaults.begin(), defaults.end()));
  const DelimiterSet empty = RebuildDelimiters("");
  EXPECT_TRUE(empty.Contains(U' '));
  EXPECT_FALSE(empty.Contains(U'.'));
  // The dash is given twice, and the members lie in Latin-1, above it and beyond the 16-bit range.
  const DelimiterSet high = RebuildDelimiters("\u00e9\U0001F600\u2014\u2014");
  EXPECT_TRUE(high.Contains(U'\u00e9'));
  EXPECT_TRUE(high.Contains(U'\U0001F600'));
  EXPECT_TRUE(high.Contains(U'\u2014'));
  EXPECT_FALSE(high.Contains(U'\u2013'));
  // U+01E9 has the same low byte as the member U+00E9, so a lookup that cut the value to a byte
  // would find it.
  EXPECT_FALSE(high.Contains(0xE9 + 0x100));
}

TEST(Delimiters, TrimRemovesBlanksAndControlCharacters) {
  // U+007F is not trimmed. At the end only the last blank goes, and U+007F then shields the blank
  // and the U+001F before it.
  EXPECT_EQ(Trim(" \t\r\x01word  end\x1f \x7f "), "word  end\x1f \x7f");
  EXPECT_EQ(Trim("\xc2\xa0word"), "\xc2\xa0word");  // a no-break space is not trimmed
  EXPECT_EQ(Trim(" \t "), "");
}

}  // namespace
