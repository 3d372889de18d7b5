#pragma once
// Where the engine's writers put bytes and where its readers take them from; the front end
// makes them of files, pipes or strings, and reports their failures in its own words.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Takes the next bytes of a stream; throws when they cannot be kept.
using ByteSink = std::function<void(std::string_view bytes)>;

// The sink that appends to `out`.
inline ByteSink AppendingTo(std::string& out) {
  return [&out](std::string_view bytes) { out += bytes; };
}

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `size` bytes into `buffer`, waiting for one at least; 0 only at the end.
  // Throws when the source cannot be read.
  virtual size_t Read(char* buffer, size_t size) = 0;
  // The last `size` bytes of the stream, or all of them when it holds fewer, where they can
  // be had before it is read through, as from a regular file; nothing where they cannot.
  virtual std::optional<std::string> Tail(size_t size) = 0;
  // Back to the first byte, so the stream is read again from its start.
  virtual void Rewind() = 0;
};

}  // namespace quorvane
