#pragma once
// Internal: what the engine's writers write, on its way to a sink in large blocks.

#include <string>
#include <string_view>
#include <utility>

#include "engine/ByteStream.h"

namespace quorvane::internal {

// Small pieces gather until they make a block; large ones go to the sink as they are. What
// is still gathered when a writer fails never reaches the sink.
class BlockOutput {
 public:
  explicit BlockOutput(ByteSink sink) : sink_(std::move(sink)) {}
  // Where small pieces are appended; MaybeFlush after each.
  std::string& Pending() { return pending_; }
  void MaybeFlush() {
    if (pending_.size() >= BlockBytes) Flush();
  }
  // What is pending, then `bytes` straight from where they are.
  void Write(std::string_view bytes) {
    Flush();
    sink_(bytes);
  }
  void Flush() {
    if (!pending_.empty()) sink_(pending_);
    pending_.clear();
  }

 private:
  static constexpr size_t BlockBytes = size_t(1) << 20;
  ByteSink sink_;
  std::string pending_;
};

}  // namespace quorvane::internal
