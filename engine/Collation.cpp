/*
 * Wraps an ICU collator to turn UTF-8 phrases into byte strings that sort in the order of a
 * locale. UserLocale picks the locale id from the environment, the constructor opens a collator
 * for it, and AppendSortKey converts each text to UTF-16 and has ICU write its key at the end of
 * the caller's string. The UTF-16 buffer is kept between calls and written even by a const call,
 * so each thread needs its own copy.
 */
#include "engine/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace quorvane {

Collation::Collation(const std::string& locale) : collator_(nullptr, ucol_close) {
  UErrorCode status = U_ZERO_ERROR;
  collator_.reset(ucol_open(locale.c_str(), &status));
  if (U_FAILURE(status)) throw std::runtime_error("Cannot open the collation for locale " + locale);
  ucol_setStrength(collator_.get(), UCOL_SECONDARY);
}

Collation::Collation(const Collation& other) : collator_(nullptr, ucol_close) {
  UErrorCode status = U_ZERO_ERROR;
  collator_.reset(ucol_clone(other.collator_.get(), &status));
  if (U_FAILURE(status)) throw std::runtime_error("Cannot copy the collation");
}

Collation::~Collation() = default;

std::string Collation::UserLocale() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // "C.UTF-8" is cut to "C" here, so the next line maps it to the root collation too.
  name = name.substr(0, name.find_first_of(".@"));  // "de_DE.UTF-8@euro" -> "de_DE"
  return (name == "C" || name == "POSIX") ? std::string() : name;
}

bool Collation::AppendSortKey(std::string_view text, std::string& out, size_t limit) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // UTF-8 never gives more UTF-16 units than it has bytes, so one unit a byte and a terminator is
  // enough.
  if (utf16_.size() < text.size() + 1) utf16_.resize(text.size() + 1);
  // Broken UTF-8 becomes U+FFFD here; the caller breaks ties by the exact bytes.
  u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error("Cannot convert a phrase to UTF-16");

  const size_t start = out.size();
  // A first guess at the key's size: 10 units get 36 bytes. If ICU reports 50, the loop grows the
  // room to 50 and the second pass fits.
  out.resize(start + std::min(2 * static_cast<size_t>(length) + 16, limit));
  for (;;) {
    auto* key = reinterpret_cast<uint8_t*>(out.data() + start);
    const auto room = static_cast<int32_t>(out.size() - start);
    const int32_t needed = ucol_getSortKey(collator_.get(), utf16_.data(), length, key, room);
    if (needed == 0) throw std::runtime_error("Cannot compute a collation key");
    if (static_cast<size_t>(needed) > limit) {
      out.resize(start);
      return false;
    }
    out.resize(start + static_cast<size_t>(needed));
    if (needed <= room) return true;
  }
}

}  // namespace quorvane
