// Partial tallies written and read back without the program: every field comes back, a
// partial cut short or with its keys out of order is refused, and the sections of a count
// hold its tallies' entries in the order their lists have.

#include "engine/PartialTally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "engine/PhraseCounter.h"

using namespace quorvane;

namespace {

// The bytes of a partial as a file (whose last bytes can be read first) or as a pipe, handed
// over at most `readSize` bytes a read.
class BytesSource : public ByteSource {
 public:
  BytesSource(std::string bytes, bool seekable, size_t readSize)
      : bytes_(std::move(bytes)), seekable_(seekable), readSize_(readSize) {}
  size_t Read(char* buffer, size_t size) override {
    const size_t n = std::min({size, readSize_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::optional<std::string> Tail(size_t size) override {
    if (!seekable_) return std::nullopt;
    return bytes_.substr(bytes_.size() - std::min(size, bytes_.size()));
  }

 private:
  std::string bytes_;
  bool seekable_;
  size_t readSize_;
  size_t at_ = 0;
};

PartialReader ReaderOf(const std::string& bytes, bool seekable = true, size_t readSize = 1 << 20) {
  return PartialReader(std::make_unique<BytesSource>(bytes, seekable, readSize));
}

using Fields = std::tuple<std::string, std::string, TextPosition, int64_t>;
using Section = std::vector<Fields>;

Fields FieldsOf(const PartialEntry& e) { return {e.key, e.form, e.firstMet, e.count}; }

std::string Written(const PartialHeader& header, const std::vector<Section>& sections) {
  std::string bytes;
  PartialWriter writer(header, AppendingTo(bytes));
  for (const Section& section : sections) {
    for (const auto& [key, form, firstMet, count] : section) writer.Add(key, form, firstMet, count);
    writer.EndSection();
  }
  writer.Finish();
  return bytes;
}

// Every section, from 2 words on, as the reader gives them.
std::vector<Section> ReadAll(PartialReader& reader) {
  std::vector<Section> sections;
  for (int length = 2; length <= 4; ++length) {
    reader.StartSection(length);
    Section& section = sections.emplace_back();
    for (PartialEntry entry; reader.Next(entry);) section.push_back(FieldsOf(entry));
  }
  return sections;
}

std::string Key(std::string_view collationKey, std::string_view folded) {
  return std::string(collationKey) + '\0' + std::string(folded);
}

PartialHeader SampleHeader() {
  PartialHeader header;
  header.delimiters = {U' ', U',', U'\u2014', U'\U0001F600'};
  header.collation = "de_DE";
  header.files = {{"a.txt", 10}, {"dir/b \u00fc.txt", 5'000'000'000}};
  header.ranges = {{0, 7}, {9, 5'000'000'010}};
  return header;
}

// Keys that share prefixes, forms that are and are not their folded phrase, large numbers,
// and an empty section.
std::vector<Section> SampleSections() {
  return {{{Key("ab", "a b"), "a b", {0, 0, 0}, 1},
           {Key("ab", "a bc"), "A Bc", {1, 5'000'000'000, 3}, 2},
           {Key("b", "b c"), "B c", {1, 2, 300}, int64_t{1} << 40}},
          {},
          {{Key("x", "x y z w"), "x y z w", {0, 1, 2}, 5}}};
}

TEST(PartialTally, RoundTrip) {
  const std::string bytes = Written(SampleHeader(), SampleSections());
  for (const bool seekable : {true, false}) {
    for (const size_t readSize : {size_t(1), size_t(7), size_t(1) << 20}) {
      SCOPED_TRACE(std::string(seekable ? "a file" : "a pipe") + ", reads of " + std::to_string(readSize));
      PartialReader reader = ReaderOf(bytes, seekable, readSize);
      EXPECT_EQ(reader.Header(), SampleHeader());
      EXPECT_EQ(ReadAll(reader), SampleSections());
    }
  }
}

// Sections skipped whole or left half-read.
TEST(PartialTally, SkipsToTheSectionAskedFor) {
  const std::string bytes = Written(SampleHeader(), SampleSections());
  PartialReader straightToFour = ReaderOf(bytes);
  straightToFour.StartSection(4);
  PartialEntry entry;
  ASSERT_TRUE(straightToFour.Next(entry));
  EXPECT_EQ(FieldsOf(entry), SampleSections()[2][0]);
  EXPECT_FALSE(straightToFour.Next(entry));

  PartialReader halfRead = ReaderOf(bytes, false, 3);
  halfRead.StartSection(2);
  ASSERT_TRUE(halfRead.Next(entry));
  halfRead.StartSection(3);
  EXPECT_FALSE(halfRead.Next(entry));
  halfRead.StartSection(4);
  ASSERT_TRUE(halfRead.Next(entry));
  EXPECT_EQ(FieldsOf(entry), SampleSections()[2][0]);
}

// Cut anywhere: a file is refused before anything is read; a pipe, whose end cannot be
// looked at first, as soon as a read runs past its end, unless only the trailer is gone.
TEST(PartialTally, RefusesOneCutShort) {
  const std::string bytes = Written(SampleHeader(), SampleSections());
  constexpr size_t MagicBytes = 9;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
    const std::string shown =
        cut < MagicBytes ? "Not a partial tally of quorvane-count" : "The partial tally is cut short";
    const std::string kept = bytes.substr(0, cut);
    try {
      ReaderOf(kept);
      ADD_FAILURE() << "a cut file is read";
    } catch (const PartialError& error) {
      EXPECT_EQ(error.what(), shown);
    }
    if (cut >= bytes.size() - MagicBytes) continue;
    try {
      PartialReader reader = ReaderOf(kept, false, 5);
      ReadAll(reader);
      ADD_FAILURE() << "a cut pipe is read";
    } catch (const PartialError& error) {
      EXPECT_EQ(error.what(), shown);
    }
  }
}

TEST(PartialTally, RefusesKeysOutOfOrder) {
  const Section inOrder = {{Key("a", "a"), "a", {}, 1}, {Key("b", "b"), "b", {}, 2}};
  const std::string bytes = Written({}, {inOrder, {}, {}});
  // The keys' bytes, each stored whole (they share no prefix), exchanged or made the same.
  const auto replaced = [&](const std::string& first, const std::string& second) {
    std::string damaged = bytes;
    const size_t a = damaged.find(Key("a", "a")), b = damaged.find(Key("b", "b"));
    damaged.replace(b, 3, second).replace(a, 3, first);
    return damaged;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"descending", replaced(Key("b", "b"), Key("a", "a"))},
      {"the same key twice", replaced(Key("a", "a"), Key("a", "a"))},
  };
  for (const auto& [name, damaged] : cases) {
    SCOPED_TRACE(name);
    PartialReader reader = ReaderOf(damaged);
    reader.StartSection(2);
    PartialEntry entry;
    ASSERT_TRUE(reader.Next(entry));
    try {
      reader.Next(entry);
      ADD_FAILURE() << "keys out of order are read";
    } catch (const PartialError& error) {
      EXPECT_STREQ(error.what(), "The partial tally is damaged");
    }
  }

  std::string unwritten;
  PartialWriter writer({}, AppendingTo(unwritten));
  writer.Add(Key("b", "b"), "b", {}, 1);
  EXPECT_THROW(writer.Add(Key("a", "a"), "a", {}, 1), std::logic_error);
  EXPECT_THROW(writer.Add(Key("b", "b"), "b", {}, 1), std::logic_error);
  EXPECT_THROW(writer.Finish(), std::logic_error) << "a partial of one section";
  EXPECT_EQ(unwritten, "") << "nothing is written before a section is complete";
}

// What a count's partial holds: each tally's entries once, in the order of its list, with
// its counts and first-met forms and positions.
TEST(PartialTally, SectionsHoldTheTalliesOfACount) {
  PhraseCounter counter("de_DE");
  counter.BeginCount(DelimiterSet::Default(), true);
  counter.CountLines(
      "The cat sat. the CAT sat on the mat\nStra\u00dfe und STRASSE und stra\u00dfe und the cat");
  counter.EndCount();
  std::string bytes;
  PartialWriter writer(SampleHeader(), AppendingTo(bytes));
  for (int length = 2; length <= 4; ++length) {
    const Tally& tally = counter.TallyOf(length);
    std::vector<TextPosition> firstMet;
    for (uint32_t entry = 0; entry < tally.size(); ++entry) firstMet.push_back({0, 0, tally.FirstMet(entry)});
    writer.WriteSection(tally, firstMet);
  }
  writer.Finish();

  PartialReader reader = ReaderOf(bytes);
  for (int length = 2; length <= 4; ++length) {
    SCOPED_TRACE(length);
    const Tally& tally = counter.TallyOf(length);
    std::vector<std::tuple<std::string, int64_t, uint64_t>> expected, read;
    for (const uint32_t entry : tally.Ordered(false))
      expected.emplace_back(tally.EntryPhrase(entry), tally.EntryCount(entry), tally.FirstMet(entry));
    reader.StartSection(length);
    for (PartialEntry entry; reader.Next(entry);)
      read.emplace_back(entry.form, entry.count, entry.firstMet.column);
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(expected.empty());
  }
}

}  // namespace
