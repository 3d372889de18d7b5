#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/internal/HugePageAllocator.h"

namespace quorvane::internal {

// Spreads the bits of a 64-bit value; the finaliser of splitmix64.
inline uint64_t MixBits(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// An open-addressing index from hashed keys to dense ids 0, 1, 2, ...
// The owner keeps the keys; a slot holds only 32 bits of the hash and the id,
// so a lookup touches the owner's key only when those bits already match.
class IdTable {
 public:
  // Returns the id of the key that `isKey(id)` accepts, or `newId`, which is then stored.
  template <class IsKey>
  uint32_t FindOrAdd(uint64_t hash, uint32_t newId, IsKey isKey) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const auto tag = static_cast<uint32_t>(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = (uint64_t{tag} << 32) | (uint64_t{newId} + 1);
        ++used_;
        return newId;
      }
      if (static_cast<uint32_t>(slot >> 32) == tag) {
        const auto id = static_cast<uint32_t>(slot) - 1;
        if (isKey(id)) return id;
      }
    }
  }

  // The id of the key that `isKey(id)` accepts, if one is stored.
  template <class IsKey>
  std::optional<uint32_t> Find(uint64_t hash, IsKey isKey) const {
    if (slots_.empty()) return std::nullopt;
    const auto tag = static_cast<uint32_t>(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) return std::nullopt;
      if (static_cast<uint32_t>(slot >> 32) == tag) {
        const auto id = static_cast<uint32_t>(slot) - 1;
        if (isKey(id)) return id;
      }
    }
  }

  // Starts fetching the slot where the search for `hash` begins.
  void Prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[(hash >> 32) & (slots_.size() - 1)]);
  }

  // The id in the slot where the search for `hash` begins, if that slot's hash bits match:
  // a likely answer of FindOrAdd, for fetching the owner's key ahead.
  std::optional<uint32_t> Candidate(uint64_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const uint64_t slot = slots_[(hash >> 32) & (slots_.size() - 1)];
    if (slot == 0 || (slot >> 32) != (hash >> 32)) return std::nullopt;
    return static_cast<uint32_t>(slot) - 1;
  }

  bool empty() const { return used_ == 0; }

  void Clear() {
    slots_.clear();
    used_ = 0;
  }

 private:
  void Grow() {
    Slots old(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      size_t at = (slot >> 32) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  using Slots = std::vector<uint64_t, HugePageAllocator<uint64_t>>;
  Slots slots_;  // 0 is empty, else tag << 32 | (id + 1)
  size_t used_ = 0;
};

}  // namespace quorvane::internal
