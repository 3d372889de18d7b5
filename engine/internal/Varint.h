#pragma once
// Internal: unsigned numbers in 7 bits a byte, the low bits first, the high bit set on every
// byte but the last; a number below 128 takes one byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::internal {

inline void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Takes the number off the front of `bytes`, which starts with one put by PutVarint.
inline uint64_t TakeVarint(std::string_view& bytes) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<uint8_t>(bytes.front());
    bytes.remove_prefix(1);
    value |= uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace quorvane::internal
