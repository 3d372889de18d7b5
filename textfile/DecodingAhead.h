#pragma once
// A compressed file's text decoded in parts while it is still being unpacked, on threads of
// their own, and joined as the count takes it, so that decoding and joining, which take
// longer than the unpacking leaves, overlap it instead of following it.

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "documents/DocumentText.h"
#include "textfile/TextDecoding.h"
#include "textfile/TextSource.h"

class DecodingAhead final : public ArrivingText {
 public:
  // Parts of about `partBytes`, on `threads` threads, while the text is at most `maxBytes`;
  // `encoding` is the one the text is read in, if it is given.
  DecodingAhead(int threads, size_t partBytes, uint64_t maxBytes, std::optional<TextEncoding> encoding);
  ~DecodingAhead() override;
  DecodingAhead(const DecodingAhead&) = delete;
  DecodingAhead& operator=(const DecodingAhead&) = delete;

  // Starts the threads, unless `bytes` are too few to be cut into more than one part.
  void Expecting(uint64_t bytes) override;
  void Arrived(std::string_view soFar) override;
  void Abandon() override;

  // What was decoded of `text`, all of what arrived, once it is whole.
  struct Decoded {
    // Its parts to its end, cut as UTF-8 is cut after the byte-order mark its first bytes
    // show. The first holds the counted text of as many as were well-formed UTF-8, joined;
    // the others are still to be decoded.
    std::vector<DecodedPart> parts;
    // Its layout, when all of it was well-formed UTF-8 with no Ctrl-Z.
    std::optional<TextLayout> layout;
  };
  // Nothing once abandoned, when `text` is not what arrived, or when its first bytes showed
  // another encoding or a NUL, as UTF-16 has.
  Decoded Finish(std::string_view text);

 private:
  struct Part {
    DecodedPart part;
    bool decoded = false;
  };
  // Queues the parts of `soFar` that end at a line start; with `whole`, the last one too.
  void Cut(std::string_view soFar, bool whole);
  // Decodes queued parts until there are none; with `wait`, until told to stop.
  void Decode(std::unique_lock<std::mutex>& lock, bool wait);
  // Appends the parts decoded next in order to joined_, unless another thread does.
  void Join(std::unique_lock<std::mutex>& lock);
  void Stop();

  const size_t partBytes_;
  const uint64_t maxBytes_;
  const std::optional<TextEncoding> encoding_;
  const int threads_;
  std::optional<size_t> begin_;  // where the text starts, once its first bytes are seen
  size_t cut_ = 0;               // where the next part starts

  std::mutex mutex_;
  std::condition_variable queuedOne_;  // a part was queued, or the threads are to stop
  std::condition_variable idle_;       // no thread decodes or joins
  std::deque<Part> parts_;             // a deque, so that a part stays where it is as others come
  std::string_view text_;              // what arrived
  size_t queued_ = 0;                  // parts_ from here on wait for a thread
  size_t joinedParts_ = 0;             // parts_ before this are in joined_
  QByteArray joined_;
  bool joining_ = false;
  bool ctrlZ_ = false;  // a part decoded holds one
  int busy_ = 0;        // threads decoding or joining
  bool stopped_ = false;
  std::vector<std::jthread> workers_;
};
