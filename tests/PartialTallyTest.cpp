// Partial tallies written and read back without the program: every field comes back, a
// partial cut short, with a bit flipped anywhere, or forged with checksums that hold but
// fields that cannot be is refused, and the sections of a count hold its tallies' entries in
// the order their lists have.

#include "engine/PartialTally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "engine/Collation.h"
#include "engine/PhraseCounter.h"
#include "engine/internal/PartialEncoding.h"

using namespace quorvane;
using namespace std::string_literals;

namespace {

// The bytes of a partial as a file (whose last bytes can be read first) or as a pipe, handed
// over at most `readSize` bytes a read.
class BytesSource : public ByteSource {
 public:
  // The bytes are taken by value and moved in, so the source owns them and a test may pass a
  // temporary or go on changing its own string.
  BytesSource(std::string bytes, bool seekable, size_t readSize)
      : bytes_(std::move(bytes)), seekable_(seekable), readSize_(readSize) {}
  size_t Read(char* buffer, size_t size) override {
    // The least of the room asked for, the read limit and what is left. With 10 bytes and a limit
    // of 7, large requests get 7, then 3, then 0. The subtraction cannot wrap, because at_ grows
    // only by what was handed over.
    const size_t n = std::min({size, readSize_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  // Leaves at_ where it is, so looking at the end does not disturb the next Read. No value means
  // that the end cannot be looked at, which is not the same as the empty string a file without
  // bytes gives.
  std::optional<std::string> Tail(size_t size) override {
    if (!seekable_) return std::nullopt;
    // A request for more than there is gives all the bytes. Without the inner minimum the start
    // would wrap round to a huge offset and substr would throw.
    return bytes_.substr(bytes_.size() - std::min(size, bytes_.size()));
  }
  void Rewind() override { at_ = 0; }

 private:
  std::string bytes_;
  bool seekable_;
  size_t readSize_;
  size_t at_ = 0;
};

// The reader becomes the only owner of the source. The default limit of 1 MiB hands over a small
// partial in one read, so a test has to pass a small limit to make fields straddle reads.
PartialReader ReaderOf(const std::string& bytes, bool seekable = true, size_t readSize = 1 << 20) {
  return PartialReader(std::make_unique<BytesSource>(bytes, seekable, readSize));
}

using Fields = std::tuple<std::string, std::string, TextPosition, int64_t>;
using Section = std::vector<Fields>;

// Copies the texts into strings of their own, so what was collected stays as it was when the same
// entry is filled again by the next call of Next.
Fields FieldsOf(const PartialEntry& e) { return {e.key, e.form, e.firstMet, e.count}; }

// The sections stand for the header's lengths in order, so there must be as many of them as
// lengths. An empty section still gets its EndSection, since Finish throws while sections are
// outstanding.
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
    // Ascending order is the order the sections are written in, so one pass forward is enough for
    // a pipe too. The section of a length lands at index length - 2.
    reader.StartSection(length);
    // The reference holds until the next emplace_back, which comes only after this section has
    // been read to its end.
    Section& section = sections.emplace_back();
    for (PartialEntry entry; reader.Next(entry);) section.push_back(FieldsOf(entry));
  }
  return sections;
}

// The key of `folded` in the collation of `locale`, as a count makes it and a reader rebuilds it.
std::string Key(std::string_view folded, const std::string& locale = "de_DE") {
  std::string key;
  Collation(locale).AppendSortKey(folded, key);
  return key += folded;
}

// The files hold 10 + 5'000'000'000 bytes, and the second range ends exactly there, past what 32
// bits can number. Bytes 7 and 8 lie in no range, which the tests of first-met positions rely on.
PartialHeader SampleHeader() {
  PartialHeader header;
  header.delimiters = {U' ', U',', U'\u2014', U'\U0001F600'};
  header.lengths = {2, 3, 4};
  header.collation = "de_DE";
  header.files = {{"a.txt", 10}, {"dir/b \u00fc.txt", 5'000'000'000}};
  header.ranges = {{0, 7}, {9, 5'000'000'010}};
  return header;
}

// Keys that share prefixes, forms that are and are not their folded phrase, large numbers,
// an empty section, and entries first met in each range (at its start, all a partial keeps).
std::vector<Section> SampleSections() {
  return {{{Key("a b"), "a b", {0, 0, 0}, 1},
           {Key("a bc"), "A Bc", {0, 9, 0}, 2},
           {Key("b c"), "B c", {0, 9, 0}, int64_t{1} << 32}},
          {},
          {{Key("x y z w"), "x y z w", {0, 0, 0}, 5}}};
}

TEST(PartialTally, RoundTrip) {
  const std::string bytes = Written(SampleHeader(), SampleSections());
  for (const bool seekable : {true, false}) {
    // Reads of one byte split every field longer than a byte, reads of 7 end at uneven places, and
    // 1 MiB takes the whole partial at once. What is read must not depend on it.
    for (const size_t readSize : {size_t(1), size_t(7), size_t(1) << 20}) {
      SCOPED_TRACE(std::string(seekable ? "a file" : "a pipe") + ", reads of " + std::to_string(readSize));
      // Reading uses the source up, so each combination starts with a reader of its own.
      PartialReader reader = ReaderOf(bytes, seekable, readSize);
      EXPECT_EQ(reader.Header(), SampleHeader());
      EXPECT_EQ(ReadAll(reader), SampleSections());
    }
  }
}

// How many blocks of entries `partial` has, walked by their frames: entries, size, size
// stored and size decoded, 32 bits each, then the stored bytes and a checksum.
size_t BlocksOfEntries(const std::string& partial) {
  std::string_view in(partial);
  in.remove_prefix(internal::PartialMagic.size() + 1);  // the version takes a byte
  in.remove_prefix(internal::TakeVarint(in) + 8);
  const auto little = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) value = value << 8 | uint8_t(in[at + i]);
    return value;
  };
  size_t blocks = 0;
  for (; in.size() > internal::PartialMagic.size(); in.remove_prefix(16 + little(8) + 8))
    blocks += little(0) > 0;
  return blocks;
}

// A section of many blocks, each decoded ahead on a thread of its own, read by two readers
// in turn as a merge reads them: every entry comes back in order, sharing nothing across
// blocks, with the forms kept where they differ from the folded phrase.
TEST(PartialTally, RoundTripOfManyBlocks) {
  std::vector<std::string> folded;
  for (int i = 0; i < 200000; ++i)
    folded.push_back("w" + std::to_string(i % 97) + " \u00e9l\u00e8ve" + std::to_string(i) +
                     " and more words");
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const std::string& phrase : folded) keyed.emplace_back(Key(phrase), phrase);
  std::sort(keyed.begin(), keyed.end());
  std::vector<Section> sections(3);
  for (size_t i = 0; i < keyed.size(); ++i) {
    const auto& [key, phrase] = keyed[i];
    sections[2].push_back({key,
                           i % 3 == 0 ? "W" + phrase.substr(1) : phrase,
                           {0, i % 2 == 0 ? 0u : 9u, 0},
                           int64_t(i % 5 + 1)});
  }
  const std::string bytes = Written(SampleHeader(), sections);
  ASSERT_GT(BlocksOfEntries(bytes), size_t(2));
  PartialReader first = ReaderOf(bytes), second = ReaderOf(bytes);
  first.StartSection(4);
  second.StartSection(4);
  Section readFirst, readSecond;
  for (PartialEntry entry; first.Next(entry);) {
    readFirst.push_back(FieldsOf(entry));
    if (second.Next(entry)) readSecond.push_back(FieldsOf(entry));
  }
  EXPECT_EQ(readFirst, sections[2]);
  EXPECT_EQ(readSecond, sections[2]);
}

// Long phrases that share a prefix store little, but close blocks by what their keys and
// forms decode to, which bounds a reader; one that no block could hold is refused by the
// writer.
TEST(PartialTally, LongPhrasesCloseBlocksByWhatTheyDecodeTo) {
  Section section;
  for (const char letter : {'a', 'b', 'c'}) {
    const std::string phrase = std::string(700 << 10, 'x') + " " + letter;
    section.push_back({Key(phrase), phrase, {0, 0, 0}, 1});
  }
  const std::string bytes = Written(SampleHeader(), {section, {}, {}});
  EXPECT_EQ(BlocksOfEntries(bytes), size_t(2)) << "two entries a block, of some 2 MiB each decoded";
  PartialReader reader = ReaderOf(bytes);
  EXPECT_EQ(ReadAll(reader), (std::vector<Section>{section, {}, {}}));

  std::string unwritten;
  PartialWriter writer(SampleHeader(), AppendingTo(unwritten));
  const std::string tooLong(5 << 20, 'x');
  EXPECT_THROW(writer.Add(Key(tooLong), tooLong, {}, 1), std::length_error);
}

// A position is kept as the covered range that holds it, which orders it against the
// partials it merges with; one outside every range is refused.
TEST(PartialTally, KeepsTheRangeOfEachFirstMet) {
  const std::vector<std::pair<TextPosition, TextPosition>> cases = {
      {{0, 0, 0}, {0, 0, 0}}, {{0, 6, 40}, {0, 0, 0}}, {{0, 9, 0}, {0, 9, 0}}, {{1, 2, 300}, {0, 9, 0}}};
  for (const auto& [written, read] : cases) {
    std::string bytes;
    PartialWriter writer(SampleHeader(), AppendingTo(bytes));
    writer.Add(Key("a b"), "a b", written, 1);
    writer.EndSection();
    writer.EndSection();
    writer.EndSection();
    writer.Finish();
    PartialReader reader = ReaderOf(bytes);
    reader.StartSection(2);
    PartialEntry entry;
    ASSERT_TRUE(reader.Next(entry));
    EXPECT_EQ(entry.firstMet, read);
  }
  std::string unwritten;
  PartialWriter writer(SampleHeader(), AppendingTo(unwritten));
  for (const TextPosition& outside :
       {TextPosition{0, 7, 0}, TextPosition{1, 5'000'000'000, 0}, TextPosition{2, 0, 0}})
    EXPECT_THROW(writer.Add(Key("a b"), "a b", outside, 1), std::logic_error);
}

// Sections skipped whole or left half-read.
TEST(PartialTally, SkipsToTheSectionAskedFor) {
  const std::string bytes = Written(SampleHeader(), SampleSections());
  PartialReader straightToFour = ReaderOf(bytes);
  // Nothing has been read of sections 2 and 3, so the reader must pass over both by itself, one
  // with entries and one empty.
  straightToFour.StartSection(4);
  PartialEntry entry;
  ASSERT_TRUE(straightToFour.Next(entry));
  EXPECT_EQ(FieldsOf(entry), SampleSections()[2][0]);
  EXPECT_FALSE(straightToFour.Next(entry));

  // A pipe with reads of 3 bytes, so passing over entries cannot rest on seeking or on having the
  // whole partial in memory after one read.
  PartialReader halfRead = ReaderOf(bytes, false, 3);
  halfRead.StartSection(2);
  ASSERT_TRUE(halfRead.Next(entry));
  // Two of the three entries of section 2 are still unread. They must be dropped and not turn up
  // as entries of the empty section 3.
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
  // The length of the mark that opens a partial and of the trailer that closes it. A cut inside
  // the first 9 bytes leaves no whole mark, so the bytes are not taken for a partial at all, which
  // gives the other message.
  constexpr size_t MagicBytes = 9;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
    const std::string shown =
        cut < MagicBytes ? "Not a partial tally of quorvane-count" : "The partial tally is cut short";
    const std::string kept = bytes.substr(0, cut);
    try {
      // Making the reader is enough to be refused, as it looks at the end of a file at once; no
      // section is started.
      ReaderOf(kept);
      ADD_FAILURE() << "a cut file is read";
    } catch (const PartialError& error) {
      EXPECT_EQ(error.what(), shown);
    }
    // From this cut on, all blocks are whole and only trailer bytes are gone. ReadAll stops at the
    // end of the last section, so a pipe would give no error here.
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

// Any one bit flipped, in any block, is refused before an entry of that block is given.
TEST(PartialTally, RefusesAnyFlippedBit) {
  const std::string bytes = Written(SampleHeader(), SampleSections());
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE("bit " + std::to_string(bit) + " of byte " + std::to_string(at));
      std::string damaged = bytes;
      // The exclusive or works on int, so the result is cast back to char. Exactly one bit differs
      // from the sound bytes.
      damaged[at] = char(damaged[at] ^ (1 << bit));
      EXPECT_THROW(
          {
            PartialReader reader = ReaderOf(damaged);
            reader.Check({2, 3, 4});
          },
          PartialError);
    }
  }
}

using internal::BlockStreams;
using internal::PutBytes;
using internal::PutVarint;
using internal::SealedBlock;

// A partial made of `header` (fields as the header block holds them) and `sections` of
// blocks, each sealed with a checksum that holds: damage only the reader's checks can find.
struct ForgedBlock {
  uint32_t entries;
  std::string bytes;
  uint32_t decoded = 1 << 20;  // what its keys and forms may take, as its frame says
};
std::string Forged(const std::string& header, const std::vector<std::vector<ForgedBlock>>& sections,
                   uint64_t version = PartialFormatVersion) {
  std::string bytes = internal::SealedHeader(version, header);
  for (const auto& section : sections) {
    for (const ForgedBlock& block : section) bytes += SealedBlock(block.entries, block.decoded, block.bytes);
    bytes += SealedBlock(0, 0, "");
  }
  return bytes + std::string(internal::PartialMagic);
}

// Header fields in order: lengths, delimiters, collation, files (name, size, encoding),
// ranges; each list its number of items first.
struct HeaderBytes {
  std::string lengths = "\x01\x02", delimiters = "\x01\x20", collation = "\x00"s,
              files =
                  "\x01\x01"
                  "a\x64\x05utf-8",
              ranges = "\x01\x00\x64"s;
  std::string Joined() const { return lengths + delimiters + collation + files + ranges; }
};

// Values below 128 take one byte each, so Varints({1, 5}) is "\x01\x05"; larger ones take several,
// with the high bit saying that more follows.
std::string Varints(std::initializer_list<uint64_t> values) {
  std::string bytes;
  for (const uint64_t value : values) PutVarint(bytes, value);
  return bytes;
}

struct ForgedEntry {
  std::string folded;
  uint64_t range = 0;
  uint64_t count = 1;
  uint64_t foldedShared = 0;  // bytes of the folded phrase before
};

// The streams of a block of `entries`, each folded phrase stored whole but for `foldedShared`.
BlockStreams Streams(const std::vector<ForgedEntry>& entries) {
  BlockStreams streams;
  for (const ForgedEntry& e : entries)
    streams.Add(e.foldedShared, std::string_view(e.folded).substr(e.foldedShared), 0, "", e.range, e.count);
  return streams;
}

TEST(PartialTally, RefusesForgedFields) {
  const std::string ab = "a b", bc = "b c";
  const auto withHeader = [&](const auto& change) {
    HeaderBytes header;
    change(header);
    return Forged(header.Joined(), {{{1, Streams({{ab}}).Joined()}}});
  };
  const auto withBlock = [&](uint32_t entries, const std::string& bytes) {
    return Forged(HeaderBytes().Joined(), {{{entries, bytes}}});
  };
  const auto withEntries = [&](uint32_t entries, const BlockStreams& streams) {
    return withBlock(entries, streams.Joined());
  };
  const auto changed = [&](const auto& change) {
    BlockStreams streams = Streams({{ab}});
    change(streams);
    return withEntries(1, streams);
  };
  const std::string valid = withEntries(2, Streams({{ab}, {bc}}));
  // The valid one up to its section's end block.
  const std::string unended =
      valid.substr(0, valid.size() - SealedBlock(0, 0, "").size() - internal::PartialMagic.size());
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"more lengths than bytes", withHeader([](HeaderBytes& h) {
         h.lengths = Varints({1'000'000'000, 2});
       })},
      {"a length of 5 words", withHeader([](HeaderBytes& h) {
         h.lengths = Varints({1, 5});
       })},
      {"lengths twice", withHeader([](HeaderBytes& h) {
         h.lengths = Varints({2, 2, 2});
       })},
      {"more delimiters than bytes", withHeader([](HeaderBytes& h) {
         h.delimiters = Varints({4'000'000'000, 32});
       })},
      {"a delimiter past Unicode", withHeader([](HeaderBytes& h) {
         h.delimiters = Varints({1, 0x110000});
       })},
      {"a collation longer than the header",
       withHeader([](HeaderBytes& h) { h.collation = Varints({uint64_t(1) << 40}); })},
      {"more files than bytes", withHeader([](HeaderBytes& h) {
         h.files = Varints({uint64_t(1) << 50}) +
                   "\x01"
                   "a\x64\x05utf-8";
       })},
      {"files past int64", withHeader([](HeaderBytes& h) {
         h.files =
             "\x02\x01"
             "a" +
             Varints({uint64_t(1) << 62}) +
             "\x05utf-8\x01"
             "b" +
             Varints({uint64_t(1) << 62}) + "\x05utf-8";
       })},
      {"an encoding longer than the header", withHeader([](HeaderBytes& h) {
         h.files =
             "\x01\x01"
             "a\x64" +
             Varints({uint64_t(1) << 40});
       })},
      {"more ranges than bytes", withHeader([](HeaderBytes& h) {
         h.ranges = Varints({1'000'000, 0, 100});
       })},
      {"a range past the files", withHeader([](HeaderBytes& h) {
         h.ranges = Varints({1, 0, 101});
       })},
      {"ranges overlapping", withHeader([](HeaderBytes& h) {
         h.ranges = Varints({2, 0, 50, 40, 100});
       })},
      {"an empty range", withHeader([](HeaderBytes& h) {
         h.ranges = Varints({1, 7, 7});
       })},
      {"bytes after the header's fields", withHeader([](HeaderBytes& h) { h.ranges += '\0'; })},
      {"more entries than the block holds", withEntries(3, Streams({{ab}, {bc}}))},
      {"fewer entries than the block holds", withEntries(1, Streams({{ab}, {bc}}))},
      {"a phrase sharing more than the phrase before", withEntries(2, Streams({{ab}, {"a bcd", {}, 1, 4}}))},
      {"the first phrase of a block sharing", changed([](BlockStreams& s) {
         s = Streams({{"a b", {}, 1, 1}});
       })},
      {"the first phrase of a block sharing with the block before",
       Forged(HeaderBytes().Joined(),
              {{{1, Streams({{ab}}).Joined()}, {1, Streams({{"a bc", {}, 1, 3}}).Joined()}}})},
      {"keys descending", withEntries(2, Streams({{bc}, {ab}}))},
      {"keys descending from one block to the next",
       Forged(HeaderBytes().Joined(), {{{1, Streams({{bc}}).Joined()}, {1, Streams({{ab}}).Joined()}}})},
      {"a key twice", withEntries(2, Streams({{ab}, {ab}}))},
      {"the same key ending one block and starting the next",
       Forged(HeaderBytes().Joined(), {{{1, Streams({{ab}}).Joined()}, {1, Streams({{ab}}).Joined()}}})},
      // Ascending as Swedish orders them, z before \u00f6, but not in the header's root collation.
      {"keys in the order of another collation", withEntries(2, Streams({{"z a"}, {"\u00f6 b"}}))},
      {"a count of 0", withEntries(1, Streams({{ab, {}, 0}}))},
      {"more occurrences than bytes covered", withEntries(2, Streams({{ab, {}, 60}, {bc, {}, 41}}))},
      {"a count past int64", withEntries(1, Streams({{ab, {}, uint64_t(1) << 63}}))},
      {"a range that is not there", withEntries(1, Streams({{ab, 1}}))},
      {"a phrase longer than its block", changed([](BlockStreams& s) {
         s.sizes = Varints({0, 1000, 0});
       })},
      {"keys and forms past what the frame says",
       Forged(HeaderBytes().Joined(), {{{1, Streams({{ab}}).Joined(), 3}}})},
      {"a varint running past its stream", changed([](BlockStreams& s) { s.counts = "\x80"; })},
      {"bytes after the entries", changed([](BlockStreams& s) { s.counts += '\0'; })},
      {"streams larger than the block", withBlock(1, Varints({1000, 0, 0, 0}) + Streams({{ab}}).Joined())},
      {"the end block not empty", unended + SealedBlock(0, 0, "x") + SealedBlock(0, 0, "") + "QVPARTIAL"},
      {"the end block with keys", unended + SealedBlock(0, 5, "") + SealedBlock(0, 0, "") + "QVPARTIAL"},
      {"a block larger than any written",
       unended + SealedBlock(1, 1, std::string(9 << 20, 'x')) + SealedBlock(0, 0, "") + "QVPARTIAL"},
      {"keys and forms larger than any written",
       unended + SealedBlock(1, 9 << 20, Streams({{"c d"}}).Joined()) + SealedBlock(0, 0, "") + "QVPARTIAL"},
      {"bytes after the trailer", valid + "x"},
      {"two partials in one", valid + valid},
  };
  EXPECT_NO_THROW(ReaderOf(valid).Check({2}));
  EXPECT_NO_THROW(ReaderOf(Forged(HeaderBytes().Joined(),
                                  {{{1, Streams({{ab}}).Joined()}, {1, Streams({{bc}}).Joined()}}}))
                      .Check({2}));
  EXPECT_NO_THROW(ReaderOf(withEntries(2, Streams({{"\u00f6 b"}, {"z a"}}))).Check({2}));
  EXPECT_NO_THROW(ReaderOf(unended + SealedBlock(0, 0, "") + "QVPARTIAL").Check({2}));
  for (const auto& [name, forged] : cases) {
    SCOPED_TRACE(name);
    for (const bool seekable : {true, false}) {
      try {
        ReaderOf(forged, seekable).Check({2});
        ADD_FAILURE() << "read as sound";
      } catch (const PartialError& error) {
        const std::string what = error.what();
        EXPECT_TRUE(what == "The partial tally is damaged" || what == "The partial tally is cut short")
            << what;
      }
    }
  }
}

TEST(PartialTally, RefusesOtherVersionsAndLengths) {
  // Version 2 kept each collation key whole: a partial of it is refused, never misread.
  for (const uint64_t version : {1, 2, 4}) {
    SCOPED_TRACE(version);
    try {
      ReaderOf(Forged(HeaderBytes().Joined(), {{}}, version));
      ADD_FAILURE() << "read";
    } catch (const PartialError& error) {
      EXPECT_EQ(error.what(), "A partial tally of format version " + std::to_string(version) +
                                  "; this quorvane-count reads version 3");
    }
  }
  PartialReader reader = ReaderOf(Forged(HeaderBytes().Joined(), {{}}));
  EXPECT_TRUE(reader.Holds(2));
  EXPECT_FALSE(reader.Holds(1));
  try {
    reader.StartSection(1);
    ADD_FAILURE() << "a section it does not hold";
  } catch (const PartialError& error) {
    EXPECT_STREQ(error.what(), "The partial tally holds no phrases of 1 word");
  }
}

TEST(PartialTally, RefusesCountsAddingUpPastInt64) {
  // A source of one entry: the first call fills it in and returns true through the assignment, the
  // next returns false. Both sources give the same key, so the merge has to add their counts.
  const auto source = [](int64_t count) {
    return [count, given = false](PartialEntry& entry) mutable {
      if (given) return false;
      entry = {"a\0a"s, "a", {}, count};
      return given = true;
    };
  };
  int64_t merged = 0;
  // INT64_MAX - 1 and 1 add up to exactly the largest count and must still pass; one more is
  // refused.
  MergeSections({source(INT64_MAX - 1), source(1)}, [&](const PartialEntry& e) { merged = e.count; });
  EXPECT_EQ(merged, INT64_MAX);
  EXPECT_THROW(MergeSections({source(INT64_MAX), source(1)}, [](const PartialEntry&) {}), PartialError);
}

TEST(PartialTally, WriterRefusesKeysOutOfOrder) {
  std::string unwritten;
  PartialWriter writer(SampleHeader(), AppendingTo(unwritten));
  writer.Add(Key("b"), "b", {}, 1);
  EXPECT_THROW(writer.Add(Key("a"), "a", {}, 1), std::logic_error);
  EXPECT_THROW(writer.Add(Key("b"), "b", {}, 1), std::logic_error);
  EXPECT_THROW(writer.Finish(), std::logic_error) << "a partial of one section";
  EXPECT_EQ(unwritten, "") << "nothing is written before a block is complete";
}

// What a count's partial holds: each tally's entries once, in the order of its list, with
// its counts and first-met forms.
TEST(PartialTally, SectionsHoldTheTalliesOfACount) {
  PhraseCounter counter("de_DE");
  counter.BeginCount(DelimiterSet::Default(), true);
  counter.CountLines(
      "The cat sat. the CAT sat on the mat\nStra\u00dfe und STRASSE und stra\u00dfe und the cat");
  counter.EndCount();
  std::string bytes;
  PartialHeader header = SampleHeader();
  // One file of 1000 bytes replaces the two of the sample, more than the text is long, so the
  // number of occurrences stays within the bytes covered.
  header.files = {{"a.txt", 1000}};
  header.ranges = {{0, 1000}};
  PartialWriter writer(header, AppendingTo(bytes));
  for (int length = 2; length <= 4; ++length) {
    const Tally& tally = counter.TallyOf(length);
    std::vector<TextPosition> firstMet;
    // Positions are stored by entry number, not by place in the list, which is how WriteSection
    // can match them to the tally while it writes in list order.
    for (uint32_t entry = 0; entry < tally.size(); ++entry) firstMet.push_back({0, 0, tally.FirstMet(entry)});
    writer.WriteSection(tally, firstMet);
  }
  writer.Finish();

  PartialReader reader = ReaderOf(bytes);
  for (int length = 2; length <= 4; ++length) {
    SCOPED_TRACE(length);
    const Tally& tally = counter.TallyOf(length);
    std::vector<std::pair<std::string, int64_t>> expected, read;
    // The list's own order is the expected one, so the comparison covers order as well as content.
    // "The cat", "the CAT" and "the cat" are one entry here, "The cat" with a count of 3.
    for (const uint32_t entry : tally.Ordered(false))
      expected.emplace_back(tally.EntryPhrase(entry), tally.EntryCount(entry));
    reader.StartSection(length);
    for (PartialEntry entry; reader.Next(entry);) read.emplace_back(entry.form, entry.count);
    EXPECT_EQ(read, expected);
    // Two empty lists would be equal as well, so each length must have something to compare.
    EXPECT_FALSE(expected.empty());
  }
}

}  // namespace
