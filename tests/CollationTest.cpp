/*
 * Checks which locale the environment selects and how the collation of a PhraseCounter then orders
 * its phrases. The tests that depend on the environment run in a fixture that saves the locale
 * variables before each test and puts them back after it, as they belong to the whole process. The
 * other tests name their locale when they build the counter, so they need no fixture.
 */
#include "engine/Collation.h"

#include <gtest/gtest.h>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <cstdlib>
#include <optional>

#include "EngineTestSupport.h"
#include "engine/PhraseCounter.h"

using namespace quorvane;

namespace {

// Sets the locale variables of one case and restores them afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The value is copied, since a later setenv may invalidate the pointer from getenv; nullopt
      // keeps an unset variable apart from an empty one. The values stand in the order of
      // kVariables, by which TearDown pairs them.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) Set(kVariables[i], saved_[i]);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, UserLocaleFollowsTheVariablesInOrder) {
  struct Case {
    std::optional<std::string> all, collate, lang;
    std::string expected;
  };
  // The first variable that is set and not empty decides, even when it names the C locale:
  // LC_ALL=C.UTF-8 gives the empty name although LANG is de_DE.UTF-8. The encoding and the
  // modifier are cut off, so fr_FR.UTF-8@euro gives fr_FR.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {std::nullopt, std::nullopt, "C", ""},
      {std::nullopt, std::nullopt, "C.UTF-8", ""},
      {std::nullopt, std::nullopt, "POSIX", ""},
      {std::nullopt, std::nullopt, "de_DE.UTF-8", "de_DE"},
      {std::nullopt, "sv_SE.UTF-8", "de_DE.UTF-8", "sv_SE"},
      {"fr_FR.UTF-8@euro", "sv_SE.UTF-8", "de_DE.UTF-8", "fr_FR"},
      {"", "", "da_DK", "da_DK"},
      {"C.UTF-8", std::nullopt, "de_DE.UTF-8", ""},
  };
  for (const Case& c : cases) {
    Set("LC_ALL", c.all);
    Set("LC_COLLATE", c.collate);
    Set("LANG", c.lang);
    EXPECT_EQ(Collation::UserLocale(), c.expected)
        << c.all.value_or("-") << " " << c.collate.value_or("-") << " " << c.lang.value_or("-");
  }
}

// Twelve phrases make ten entries, because "zebra crossing" and "Apple Pie" differ from earlier
// ones only in case; each entry shows the spelling met first.
const std::string kMixedText =
    "Banana split. apple pie. Zebra crossing. \u00e9t\u00e9 chaud. ete chaud. zebra crossing. "
    "Apple Pie. eta beta. 10 pieces. 9 pieces. o'clock news. don't know.";

// The order that the root collation gives; case is ignored, accents count after letters.
const std::vector<std::string> kRootOrder = {
    "10 pieces", "9 pieces",  "apple pie",           "Banana split", "don't know",
    "eta beta",  "ete chaud", "\u00e9t\u00e9 chaud", "o'clock news", "Zebra crossing"};

std::vector<std::string> PhrasesInOrder(PhraseCounter& counter) {
  counter.TallyPhrases(kMixedText, "");
  std::vector<std::string> phrases;
  for (const auto& [phrase, count] : EntriesOf(counter.TallyOf(2))) phrases.push_back(phrase);
  return phrases;
}

TEST_F(LocaleEnvironment, UnsetAndCLocalesUseTheRootOrder) {
  for (const std::optional<std::string> lang : {std::optional<std::string>(), std::optional<std::string>("C"),
                                                std::optional<std::string>("C.UTF-8")}) {
    SCOPED_TRACE(lang.value_or("unset"));
    // Both variables that come before LANG are cleared, or they would decide in its place.
    Set("LC_ALL", std::nullopt);
    Set("LC_COLLATE", std::nullopt);
    Set("LANG", lang);
    PhraseCounter counter;
    EXPECT_EQ(PhrasesInOrder(counter), kRootOrder);
  }
}

TEST(Collation, SwedishSortsAAfterZ) {
  // ICU carries its own locale data, so the Swedish rules are there without a system locale.
  PhraseCounter counter("sv_SE");
  counter.TallyPhrases("\u00e5ngest b\u00e5t. zebra a. ar a.", "");
  EXPECT_EQ(EntriesOf(counter.TallyOf(2)),
            (Entries{{"ar a", 1}, {"zebra a", 1}, {"\u00e5ngest b\u00e5t", 1}}));
}

TEST(Collation, PhrasesTheCollationFindsEqualStayDistinctAndOrdered) {
  // Control characters are ignorable to the collation, but "a\x01b" is another word than "ab".
  PhraseCounter counter("");
  counter.TallyPhrases("ab x. a\x01b x. AB X. ab x.", "");
  const Entries entries = EntriesOf(counter.TallyOf(2));
  // Stops the test here on any other size, since the next line reads both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].second + entries[1].second, 4);
  // The first two phrases change places, but "ab x" still comes before "AB X", so the spelling
  // shown stays the same and the entries can be compared whole.
  PhraseCounter again("");
  again.TallyPhrases("a\x01b x. ab x. AB X. ab x.", "");
  EXPECT_EQ(EntriesOf(again.TallyOf(2)), entries) << "the order must not depend on which phrase came first";
}

}  // namespace
