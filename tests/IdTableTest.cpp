// The id table on its own: keys whose hashes collide in every bit, keys that share their
// first slot but not their hash bits, and tables grown through many doublings.

#include "engine/internal/IdTable.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane::internal;

namespace {

// The keys are the numbers 0 to keys - 1 and each key's id is the key itself; the table
// sees only the hashes, and asks the test whether an id holds the key it looks for.
struct HashCase {
  const char* name;
  uint64_t (*hash)(uint32_t key);
  uint32_t keys;
};

TEST(IdTable, FindsEveryKeyWhateverItsHash) {
  const std::vector<HashCase> cases = {
      {"every hash the same", [](uint32_t) { return uint64_t{0x9e3779b97f4a7c15}; }, 3000},
      {"every hash zero", [](uint32_t) { return uint64_t{0}; }, 1500},
      // The bits that pick the first slot are the same for all, the rest of the tag not.
      {"one first slot, tags apart", [](uint32_t key) { return uint64_t{key + 1} << 52; }, 3000},
      {"hashes apart", [](uint32_t key) { return MixBits(key); }, 300000},
  };
  for (const HashCase& c : cases) {
    SCOPED_TRACE(c.name);
    IdTable table;
    EXPECT_TRUE(table.empty());
    for (uint32_t key = 0; key < c.keys; ++key) {
      const uint32_t id = table.FindOrAdd(c.hash(key), key, [&](uint32_t known) { return known == key; });
      ASSERT_EQ(id, key) << "a new key gets the new id";
    }
    EXPECT_FALSE(table.empty());
    for (uint32_t key = 0; key < c.keys; ++key) {
      const auto isKey = [&](uint32_t known) { return known == key; };
      ASSERT_EQ(table.FindOrAdd(c.hash(key), c.keys, isKey), key) << "a known key keeps its id";
      ASSERT_EQ(table.Find(c.hash(key), isKey), key);
    }
    const auto isMissing = [&](uint32_t known) { return known == c.keys; };
    EXPECT_EQ(table.Find(c.hash(c.keys), isMissing), std::nullopt);
    table.Clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.Find(c.hash(0), [](uint32_t known) { return known == 0; }), std::nullopt);
  }
}

// A lookup asks about a stored id only when its hash bits match the ones looked for.
TEST(IdTable, AsksAboutMatchingHashBitsOnly) {
  IdTable table;
  int asked = 0;
  const auto count = [&](uint32_t) {
    ++asked;
    return false;
  };
  for (uint32_t key = 0; key < 2000; ++key) table.FindOrAdd(uint64_t{key + 1} << 52, key, count);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(table.Find(uint64_t{2001} << 52, count), std::nullopt);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(table.Find(uint64_t{7} << 52, count), std::nullopt);
  EXPECT_EQ(asked, 1);
}

}  // namespace
