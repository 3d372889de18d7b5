#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace quorvane {

// The order of phrases: ICU collation of one locale at secondary strength, so letter case
// is ignored and accents are not.
class Collation {
 public:
  // `locale` is an ICU locale id; the empty id is the root collation.
  explicit Collation(const std::string& locale);
  // A collation of its own with the same order, for another thread: a collator is not to be
  // shared between threads.
  Collation(const Collation& other);
  Collation& operator=(const Collation&) = delete;
  ~Collation();

  // The collation locale of the user: LC_ALL, then LC_COLLATE, then LANG. C and POSIX
  // (and nothing set) give the root collation, since ICU's own POSIX collation is
  // case-sensitive and would put "Banana" before "apple".
  static std::string UserLocale();

  // Appends the sort key of UTF-8 `text`, ending in a zero byte; keys compare bytewise.
  // Where the key would take more than `limit` bytes, appends nothing and returns false.
  bool AppendSortKey(std::string_view text, std::string& out, size_t limit = SIZE_MAX) const;

 private:
  std::unique_ptr<UCollator, void (*)(UCollator*)> collator_;
  mutable std::vector<char16_t> utf16_;
};

}  // namespace quorvane
