// Text no user should paste, counted all the same: huge lines, masses of empty lines,
// every byte value, broken UTF-8 and a delimiter text holding every character.

#include <unicode/utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "EngineTestSupport.h"
#include "engine/IntroText.h"
#include "engine/PhraseCounter.h"

using namespace quorvane;

namespace {

// EveryByteValueBetweenTwoLetters picks its expected lists by this set, so it has to agree with
// the characters the counter breaks at. The blank in it is not looked up there, because the branch
// for blanks comes first.
constexpr std::string_view DefaultDelimiters = " (),-.:;<=>?[]{}";

Entries Sorted(Entries entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The checks are EXPECT, so one wrong length does not hide the others.
void ExpectNoPhrases(const PhraseCounter& counter) {
  EXPECT_EQ(counter.TallyOf(2).size(), 0u);
  EXPECT_EQ(counter.TallyOf(3).size(), 0u);
  EXPECT_EQ(counter.TallyOf(4).size(), 0u);
}

TEST(HostileText, HundredMegabyteLineWithoutBlank) {
  struct Case {
    const char* name;
    std::string_view unit;  // repeated to fill the line
    // Also decides whether the length of the kept word is checked.
    int64_t words;
  };
  const Case cases[] = {
      {"ASCII letters", "x", 1},
      {"two-byte letters that fold", "\xc3\x84", 1},
      {"bytes of broken UTF-8", "\xff", 1},
      {"only delimiters", ",", 0},
  };
  // This is 104,857,600 bytes, which units of one or two bytes fill exactly. A three-byte unit
  // would overshoot it and break the comparison with `size` below.
  constexpr size_t size = 100u << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line;
    line.reserve(size);
    while (line.size() < size) line += c.unit;
    PhraseCounter counter("");
    counter.TallyPhrases(line, "");
    EXPECT_TRUE(counter.CountsCurrent);
    ExpectNoPhrases(counter);
    EXPECT_EQ(counter.WordCount(), c.words);
    if (c.words == 1) EXPECT_EQ(counter.Words(4).size(), size) << "the word is kept whole";
  }
}

TEST(HostileText, MillionEmptyLinesBetweenTwoWords) {
  const std::string_view emptyLines[] = {"\n", "\r\n", " \t\x0b\x0c\n"};
  for (const std::string_view emptyLine : emptyLines) {
    // PrintToString escapes the control characters, so a failure shows which kind of empty line it
    // was.
    SCOPED_TRACE(::testing::PrintToString(std::string(emptyLine)));
    std::string text = "a";
    for (int i = 0; i < 1'000'000; ++i) text += emptyLine;
    text += "b";
    PhraseCounter counter("");
    counter.TallyPhrases(text, "");
    EXPECT_EQ(EntriesOf(counter.TallyOf(2)), (Entries{{"a b", 1}})) << "empty lines do not break a phrase";
    EXPECT_EQ(counter.TallyOf(3).size(), 0u);
  }
}

TEST(HostileText, EveryByteValueBetweenTwoLetters) {
  for (int value = 0; value < 256; ++value) {
    // Where char is signed, values from 128 up turn negative here, so the range test below uses
    // `value` and not `byte`.
    const char byte = static_cast<char>(value);
    SCOPED_TRACE(value);
    // Starting from a std::string matters: "a" + byte would be pointer arithmetic. Byte 0 is
    // appended like any other and does not end the text.
    const std::string text = std::string("a") + byte + "b c";
    Entries tally2, tally3;
    // Tested before the delimiters because ' ' is in both groups: "a b c" must give three joined
    // words, not a break.
    if (byte == '\n' || byte == ' ' || (value >= 9 && value <= 13)) {  // the blanks of ASCII
      tally2 = {{"a b", 1}, {"b c", 1}};
      tally3 = {{"a b c", 1}};
    } else if (DefaultDelimiters.find(byte) != std::string_view::npos) {
      tally2 = {{"b c", 1}};  // a delimiter right after "a" breaks the phrase
    } else {
      // The text is then two words, the first three bytes long, so the only phrase is the whole
      // text and tally3 stays empty.
      tally2 = {{text, 1}};  // control characters and bytes of broken UTF-8 are word characters
    }
    PhraseCounter counter("");
    counter.TallyPhrases(text, "");
    EXPECT_EQ(Sorted(EntriesOf(counter.TallyOf(2))), tally2);
    EXPECT_EQ(EntriesOf(counter.TallyOf(3)), tally3);
  }
}

TEST(HostileText, EveryByteValueInOneText) {
  std::string text;
  for (int value = 0; value < 256; ++value) text += static_cast<char>(value);
  PhraseCounter counter("");
  counter.TallyPhrases(text, "");
  // Every word up to '}' ends at a default delimiter; the last runs from '~' to byte 255.
  ExpectNoPhrases(counter);
  EXPECT_EQ(counter.WordCount(), 1);
  // Each byte stands at the index of its own value, so '~' serves as the start position: 126,
  // which leaves 130 bytes.
  EXPECT_EQ(counter.Words(4), std::string_view(text).substr('~'));
}

TEST(HostileText, BrokenUtf8InsideAWordIsKeptByteForByte) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"lone continuation byte", "\x80"},
      {"overlong encoding of '/'", "\xc0\xaf"},
      {"three-byte sequence cut short", "\xe2\x82"},
      {"four-byte sequence cut short", "\xf0\x9f\x98"},
      {"encoded surrogate", "\xed\xa0\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
      {"bytes that never start a character", "\xfe\xff"},
      {"lead byte followed by a letter", "\xc3Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string word = "ab" + c.bytes + "cd";
    std::string upper = word;
    // Only ASCII letters change. The broken bytes must stay equal in both spellings, or the two
    // lines would not count as one phrase.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; });
    // The replacement character is what a decoder would turn the broken bytes into: a
    // different word all the same.
    const std::string text = word + " ef.\n" + upper +
                             " ef.\nab\xef\xbf\xbd"
                             "cd ef.";
    PhraseCounter counter("");
    counter.TallyPhrases(text, "");
    // The two spellings share one entry under the first one seen. The periods keep "ef" from
    // pairing with the next line's word.
    EXPECT_EQ(Sorted(EntriesOf(counter.TallyOf(2))), Sorted({{word + " ef", 2},
                                                             {"ab\xef\xbf\xbd"
                                                              "cd ef",
                                                              1}}));
  }
}

TEST(HostileText, BrokenUtf8NeitherHidesNorBecomesADelimiter) {
  struct Case {
    const char* name;
    std::string delimiterText;
    std::string text;
    Entries tally2;
  };
  // In the first case \xe2 announces three bytes but only two are there, and the period must not
  // be swallowed as the third. Literals are split before "b c" because a hex escape would take the
  // b as another digit.
  const Case cases[] = {
      {"period right after a cut-short sequence breaks", ".", "x\xe2\x80. y z", {{"y z", 1}}},
      {"delimiter right after a stray lead byte breaks",
       "\xe2\x82\xac",
       "a\xe2\xe2\x82\xac"
       "b c",
       {{"b c", 1}}},
      {"cut-short delimiter text adds no delimiter",
       "\xe2\x82",
       "a\xe2\x82"
       "b c",
       {{"a\xe2\x82"
         "b c",
         1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhraseCounter counter("");
    // Set before the count in both tests that pass a delimiter text of their own.
    counter.DelimsChanged = true;
    counter.TallyPhrases(c.text, c.delimiterText);
    EXPECT_EQ(EntriesOf(counter.TallyOf(2)), c.tally2);
  }
}

TEST(HostileText, DelimiterTextOfEveryCharacter) {
  std::string everyCharacter;
  for (UChar32 c = 1; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    // U8_APPEND_UNSAFE checks no bounds, so the buffer must hold the longest encoding; it moves
    // `length` on by one to four.
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    everyCharacter.append(bytes, length);
  }
  PhraseCounter counter("");
  counter.DelimsChanged = true;
  counter.TallyPhrases(everyCharacter + "\n" + std::string(IntroText), everyCharacter);
  ExpectNoPhrases(counter);
  EXPECT_EQ(counter.WordCount(), 0);

  const DelimiterSet& delimiters = counter.Delimiters();
  int64_t wrong = 0;
  // Mismatches are summed up, so a broken set gives one failure and not up to 1,114,112.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) wrong += delimiters.Contains(c) != (c != 0 && !U_IS_SURROGATE(c));
  EXPECT_EQ(wrong, 0) << "characters whose membership is wrong";

  // Only what is no character is left to make words: byte 0 and broken UTF-8.
  counter.TallyPhrases(std::string("\xff \0 \xc0\xaf", 6), "");
  // The lengths 6, 3 and 4 are spelled out because byte 0 would otherwise end the literals.
  EXPECT_EQ(Sorted(EntriesOf(counter.TallyOf(2))),
            Sorted({{std::string("\xff \0", 3), 1}, {std::string("\0 \xc0\xaf", 4), 1}}));
  EXPECT_EQ(EntriesOf(counter.TallyOf(3)), (Entries{{std::string("\xff \0 \xc0\xaf", 6), 1}}));
}

}  // namespace
