/*
 * Counts phrases in small texts and compares the tallies with lists worked out by hand, order and
 * first-met spelling included. A test makes a PhraseCounter, calls TallyPhrases and then reads
 * TallyOf for a length, or the window of latest words that the pass leaves behind. The counter
 * carries state between passes: tallies are replaced each time, but the delimiter set stays until
 * DelimsChanged is set before a pass, and only then is the delimiter text passed in used. Further
 * tests cover spellings that count as one word, swapping two counters and the figures of a longer
 * text.
 */
#include "engine/PhraseCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "EngineTestSupport.h"
#include "WhitespaceCases.h"
#include "engine/IntroText.h"

using namespace quorvane;

namespace {

// The expected entries stand in the order of the tally's list, which ignores case: "and may" comes
// before "Blanks were". An entry in the wrong place fails the test just as a wrong count does.
struct CountCase {
  const char* name;
  std::vector<std::string> lines;
  Entries tally2, tally3, tally4;
};

TEST(TallyPhrases, CountsEveryPhraseOfEachLength) {
  // A delimiter breaks the phrase only right after a word; after a blank it is skipped. So "a, b"
  // has no phrase, while "a  b", "a , b" and "a .b" run on as a b a b a b, with "a b" 3 times and
  // "b a" twice. The word before a break still ends its phrases: "one two three. four five" counts
  // "two three" but not "three four".
  const std::vector<CountCase> cases = {
      {"empty text", {}, {}, {}, {}},
      {"one word", {"alone"}, {}, {}, {}},
      {"five words",
       {"a b c d e"},
       {{"a b", 1}, {"b c", 1}, {"c d", 1}, {"d e", 1}},
       {{"a b c", 1}, {"b c d", 1}, {"c d e", 1}},
       {{"a b c d", 1}, {"b c d e", 1}}},
      {"period breaks the phrase", {"a b. c d"}, {{"a b", 1}, {"c d", 1}}, {}, {}},
      {"window runs on across line ends",
       {"one two", "three four"},
       {{"one two", 1}, {"three four", 1}, {"two three", 1}},
       {{"one two three", 1}, {"two three four", 1}},
       {{"one two three four", 1}}},
      {"case-insensitive identity keeps the first form",
       {"The the THE the"},
       {{"The the", 3}},
       {{"The the THE", 2}},
       {{"The the THE the", 1}}},
      {"lines of only delimiters and blank lines change nothing",
       {"a b", "---", "", "   ", "c d"},
       {{"a b", 1}, {"b c", 1}, {"c d", 1}},
       {{"a b c", 1}, {"b c d", 1}},
       {{"a b c d", 1}}},
      {"one word a line",
       {"a", "b", "c", "d"},
       {{"a b", 1}, {"b c", 1}, {"c d", 1}},
       {{"a b c", 1}, {"b c d", 1}},
       {{"a b c d", 1}}},
      {"a leading bracket is skipped, a closing one breaks",
       {"Blanks were (and may be) x"},
       {{"and may", 1}, {"Blanks were", 1}, {"may be", 1}, {"were and", 1}},
       {{"and may be", 1}, {"Blanks were and", 1}, {"were and may", 1}},
       {{"Blanks were and may", 1}, {"were and may be", 1}}},
      {"comma right after a word breaks", {"a, b"}, {}, {}, {}},
      {"words joined by one blank whatever separated them",
       {"a  b", "a , b", "a .b"},
       {{"a b", 3}, {"b a", 2}},
       {{"a b a", 2}, {"b a b", 2}},
       {{"a b a b", 2}, {"b a b a", 1}}},
      {"break word still completes its phrases",
       {"one two three. four five"},
       {{"four five", 1}, {"one two", 1}, {"two three", 1}},
       {{"one two three", 1}},
       {}},
      {"tab inside a line separates words", {"a\tb c"}, {{"a b", 1}, {"b c", 1}}, {{"a b c", 1}}, {}},
      {"overlapping repeats", {"a a a a a"}, {{"a a", 4}}, {{"a a a", 3}}, {{"a a a a", 2}}},
      {"control characters trimmed at line ends", {"\t\x01x y\r"}, {{"x y", 1}}, {}, {}},
      {"full case folding",
       {"STRASSE ist Stra\u00dfe ist"},
       {{"ist Stra\u00dfe", 1}, {"STRASSE ist", 2}},
       {{"ist Stra\u00dfe ist", 1}, {"STRASSE ist Stra\u00dfe", 1}},
       {{"STRASSE ist Stra\u00dfe ist", 1}}},
      {"non-ASCII letters fold",
       {"\u00c4RGER \u00e4rger", "\u00e4rger \u00c4rger"},
       {{"\u00c4RGER \u00e4rger", 3}},
       {{"\u00c4RGER \u00e4rger \u00e4rger", 2}},
       {{"\u00c4RGER \u00e4rger \u00e4rger \u00c4rger", 1}}},
      {"invalid UTF-8 stays in its word, byte for byte",
       {"x\xff y\xfe x\xff y\xfe"},
       {{"x\xff y\xfe", 2}, {"y\xfe x\xff", 1}},
       {{"x\xff y\xfe x\xff", 1}, {"y\xfe x\xff y\xfe", 1}},
       {{"x\xff y\xfe x\xff y\xfe", 1}}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new counter for each case, so no delimiters or tallies carry over from the one before.
    PhraseCounter counter("");
    counter.TallyPhrases(JoinLines(c.lines), "");
    EXPECT_TRUE(counter.CountsCurrent);
    EXPECT_EQ(EntriesOf(counter.TallyOf(2)), c.tally2);
    EXPECT_EQ(EntriesOf(counter.TallyOf(3)), c.tally3);
    EXPECT_EQ(EntriesOf(counter.TallyOf(4)), c.tally4);
  }
}

TEST(TallyPhrases, EveryKindOfBlankSeparatesAsTheBlankDoes) {
  for (const WhitespaceCase& c : WhitespaceCases()) {
    SCOPED_TRACE(c.name);
    PhraseCounter counter("");
    // Without the flag the pass would keep the default delimiters and ignore those of the case.
    counter.DelimsChanged = true;
    counter.TallyPhrases(c.text,
                         c.delimiterText == "default" ? std::string(DefaultDelimiterText) : c.delimiterText);
    Entries expected;
    for (const auto& [phrase, count] : c.tally2) expected.push_back({phrase, count});
    EXPECT_EQ(EntriesOf(counter.Tally2()), expected);
  }
}

// In byte order, since where Hangul sorts among Latin letters is the collation's business.
Entries Sorted(Entries entries) {
  // Pairs compare by phrase and then by count, so both sides of a comparison end up in the same
  // order whatever the collation does.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Canonically equivalent spellings are one word: the phrase keeps the form met first.
TEST(TallyPhrases, CanonicallyEquivalentSpellingsAreOneWord) {
  for (const EquivalentSpellings& pair : CanonicallyEquivalentSpellings()) {
    SCOPED_TRACE(pair.name);
    PhraseCounter counter("");
    // The text is four words, and the first and third are the same word in two spellings. "first
    // x" is therefore counted twice under the first spelling, but "x second" keeps the second,
    // because the form is kept for each phrase and not for each word.
    counter.TallyPhrases(pair.first + " x " + pair.second + " x", "");
    EXPECT_EQ(Sorted(EntriesOf(counter.TallyOf(2))),
              Sorted({{pair.first + " x", 2}, {"x " + pair.second, 1}}));
    EXPECT_EQ(Sorted(EntriesOf(counter.TallyOf(3))),
              Sorted({{pair.first + " x " + pair.second, 1}, {"x " + pair.second + " x", 1}}));
  }
}

TEST(TallyPhrases, DifferentLettersStayApart) {
  PhraseCounter counter("");
  // An accent is part of the letter; the ring and the acute are not the same mark.
  counter.TallyPhrases("cafe x caf\u00e9 x \u00c5 x \u00c1 x", "");
  EXPECT_EQ(counter.TallyOf(2).size(), 7u);
}

TEST(TallyPhrases, LastLineNeedsNoLineEnd) {
  PhraseCounter counter("");
  // The phrase "b c" needs the word after the last line end, so the end of the text must close a
  // word as a line end does.
  counter.TallyPhrases("a b\nc", "");
  EXPECT_EQ(EntriesOf(counter.TallyOf(2)), (Entries{{"a b", 1}, {"b c", 1}}));
}

TEST(TallyPhrases, RebuildsDelimitersOnlyWhenChanged) {
  PhraseCounter counter("");
  // The words are "stop!", "go" and "on", which make two phrases. Were '!' a delimiter, it would
  // break after "stop" and leave only "go on".
  counter.TallyPhrases("stop! go on", "!");
  EXPECT_EQ(counter.TallyOf(2).size(), 2u) << "DelimsChanged unset: '!' is still a word character";
  EXPECT_FALSE(counter.Delimiters().Contains(U'!'));

  counter.DelimsChanged = true;
  counter.TallyPhrases("stop! go on", " . , ? : - = { } [ ] ( ) > < ; !");
  // The pass clears the flag once it has taken the new delimiters, so a caller must set it again
  // for each change.
  EXPECT_FALSE(counter.DelimsChanged);
  EXPECT_TRUE(counter.Delimiters().Contains(U'!'));
  EXPECT_EQ(EntriesOf(counter.TallyOf(2)), (Entries{{"go on", 1}}));

  counter.TallyPhrases("stop! go on", "");  // the flag is clear: the '!' set stays
  EXPECT_EQ(EntriesOf(counter.TallyOf(2)), (Entries{{"go on", 1}}));

  counter.DelimsChanged = true;
  // The new text replaces the whole set, so comma and period are now parts of words. The blank
  // still separates although it is not listed, and the dash breaks after "b.c", which leaves one
  // phrase.
  counter.TallyPhrases("a, b.c\u2014d", "\u2014");
  EXPECT_EQ(EntriesOf(counter.TallyOf(2)), (Entries{{"a, b.c", 1}}));
}

TEST(TallyPhrases, PhraseWindowAfterAPass) {
  PhraseCounter counter("");
  counter.TallyPhrases("one two three four five", "");
  // The count goes on past the four words that the window keeps. The newest word is at 4 and older
  // ones move down, so "one" has dropped out and "two" is at 1. Indexes outside 1 to 4 give an
  // empty text.
  EXPECT_EQ(counter.WordCount(), 5);
  EXPECT_EQ(counter.Words(1), "two");
  EXPECT_EQ(counter.Words(4), "five");
  EXPECT_EQ(counter.Phrase2(), "four five");
  EXPECT_EQ(counter.Phrase3(), "three four five");
  EXPECT_EQ(counter.Phrase4(), "two three four five");
  EXPECT_EQ(counter.Words(0), "");
  EXPECT_EQ(counter.Words(5), "");

  counter.TallyPhrases("one two three. four", "");
  // The period emptied the window, so only "four" has been counted since. It still enters at 4,
  // and the phrases stay empty until enough words have followed.
  EXPECT_EQ(counter.WordCount(), 1);
  EXPECT_EQ(counter.Words(3), "");
  EXPECT_EQ(counter.Words(4), "four");
  EXPECT_EQ(counter.Phrase2(), "");
  EXPECT_EQ(counter.Phrase3(), "");

  counter.ResetPhraseWindow();
  EXPECT_EQ(counter.WordCount(), 0);
  EXPECT_EQ(counter.Words(4), "");
}

TEST(TallyPhrases, EachPassReplacesTheLastOne) {
  PhraseCounter counter("");
  counter.TallyPhrases("a b a b", "");
  counter.TallyPhrases("c d", "");
  EXPECT_EQ(EntriesOf(counter.TallyOf(2)), (Entries{{"c d", 1}}));
  // The second text is too short for phrases of 3 or 4 words, so any left in these tallies would
  // come from the first pass.
  EXPECT_TRUE(counter.TallyOf(3).size() == 0 && counter.TallyOf(4).size() == 0);
}

// A count can fill another counter and replace the tallies only once it has ended: each of
// the two then holds the other's tallies of every length, words included, and its totals.
TEST(TallyPhrases, SwapTradesEveryTallyAndTheWordsCounted) {
  PhraseCounter shown(""), next("");
  shown.TallyPhrases("a b a b", "");
  next.TallyPhrases("c d e", "");
  shown.Swap(next);
  EXPECT_EQ(EntriesOf(shown.TallyOf(1)), (Entries{{"c", 1}, {"d", 1}, {"e", 1}}));
  EXPECT_EQ(EntriesOf(shown.TallyOf(3)), (Entries{{"c d e", 1}}));
  EXPECT_EQ(shown.WordsCounted(), 3);
  EXPECT_EQ(EntriesOf(next.TallyOf(1)), (Entries{{"a", 2}, {"b", 2}}));
  EXPECT_EQ(EntriesOf(next.TallyOf(2)), (Entries{{"a b", 2}, {"b a", 1}}));
  EXPECT_EQ(next.WordsCounted(), 4);
}

int64_t Occurrences(const Tally& tally) {
  int64_t sum = 0;
  for (size_t i = 0; i < tally.size(); ++i) sum += tally.Count(i);
  return sum;
}

size_t Repeated(const Tally& tally) {
  size_t n = 0;
  // Each comparison adds 1 or 0, so this counts the distinct phrases met more than once, not their
  // occurrences.
  for (size_t i = 0; i < tally.size(); ++i) n += tally.Count(i) > 1;
  return n;
}

TEST(TallyPhrases, IntroductoryTextFigures) {
  EXPECT_EQ(std::count(IntroText.begin(), IntroText.end(), '\n'), 21);
  PhraseCounter counter("");
  // DelimsChanged is not set, so the counter's default delimiters apply and not the list given
  // here.
  counter.TallyPhrases(IntroText, " . , ? : - = { } [ ] ( ) > < ;");
  struct Figures {
    // A reference into the counter, which must therefore outlive the figures and not start another
    // pass while they are compared.
    const Tally& tally;
    size_t distinct;
    int64_t occurrences;
    size_t repeated;
  };
  // The occurrences check each other: a run of n words without a break gives n - 1 pairs, n - 2
  // threes and n - 3 fours. 185 - 166 and 166 - 147 are both 19, the number of runs, each at least
  // three words long.
  for (const Figures& f :
       {Figures{counter.TallyOf(2), 157, 185, 26}, Figures{counter.TallyOf(3), 146, 166, 20},
        Figures{counter.TallyOf(4), 130, 147, 17}}) {
    SCOPED_TRACE(f.tally.PhraseLength());
    EXPECT_EQ(f.tally.size(), f.distinct);
    EXPECT_EQ(Occurrences(f.tally), f.occurrences);
    EXPECT_EQ(Repeated(f.tally), f.repeated);
  }
  Entries countsOfThree;
  for (const auto& entry : EntriesOf(counter.TallyOf(2))) {
    if (entry.second >= 3) countsOfThree.push_back(entry);
    if (entry.first == "There are") EXPECT_EQ(entry.second, 2);
  }
  EXPECT_EQ(countsOfThree, (Entries{{"of the", 3}, {"phrases in", 3}}));
}

}  // namespace
