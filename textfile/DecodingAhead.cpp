#include "textfile/DecodingAhead.h"

#include <algorithm>

#include "textfile/CountedText.h"

namespace {

// The bytes that tell whether a text may be UTF-16 without a mark, as many as LayoutOf
// looks at.
constexpr size_t TellingBytes = size_t(64) << 10;

}  // namespace

DecodingAhead::DecodingAhead(int threads, size_t partBytes, uint64_t maxBytes,
                             std::optional<TextEncoding> encoding)
    : partBytes_(partBytes), maxBytes_(maxBytes), encoding_(encoding), threads_(std::max(threads, 1)) {}

DecodingAhead::~DecodingAhead() { Stop(); }

void DecodingAhead::Expecting(uint64_t bytes) {
  // A text of one part gains nothing, and a count of many small files would pay for the
  // threads of each.
  if (bytes < 2 * partBytes_) return Abandon();
  // Started before the unpacking begins: creating them meanwhile would wait on the memory
  // that is being faulted in.
  for (int i = 0; i < std::max(threads_ - 1, 1); ++i)
    workers_.emplace_back([this] {
      std::unique_lock lock(mutex_);
      Decode(lock, true);
    });
}

void DecodingAhead::Arrived(std::string_view soFar) {
  if (stopped_) return;
  if (soFar.size() > maxBytes_) return Abandon();
  if (!begin_) {
    if (soFar.size() < TellingBytes) return;
    // UTF-16, marked or not (its high bytes are NULs), and Windows-1252 are not decoded
    // ahead; UTF-8 and mostly UTF-8 start after a UTF-8 mark, as LayoutOf has it.
    const std::string_view telling = soFar.substr(0, TellingBytes);
    if ((encoding_ && *encoding_ != TextEncoding::Utf8 && *encoding_ != TextEncoding::MostlyUtf8) ||
        telling.starts_with("\xFF\xFE") || telling.starts_with("\xFE\xFF") ||
        telling.find('\0') != std::string_view::npos)
      return Abandon();
    begin_ = telling.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    cut_ = *begin_;
  }
  Cut(soFar, false);
}

void DecodingAhead::Cut(std::string_view soFar, bool whole) {
  const TextLayout layout{TextEncoding::Utf8, *begin_, soFar.size()};
  std::vector<Part> cut;
  while (cut_ < soFar.size()) {
    // A line end at the last byte arrived may be a CR whose LF is still to come.
    const size_t end = NextLineStart(soFar, layout, cut_ + partBytes_);
    if (end >= soFar.size() && !whole) break;
    cut.push_back({{cut_, std::min(end, soFar.size()), std::nullopt}});
    cut_ = cut.back().part.end;
  }
  const std::lock_guard lock(mutex_);
  text_ = soFar;
  parts_.insert(parts_.end(), cut.begin(), cut.end());
  for (size_t i = 0; i < cut.size(); ++i) queuedOne_.notify_one();
}

void DecodingAhead::Decode(std::unique_lock<std::mutex>& lock, bool wait) {
  for (;;) {
    if (wait) queuedOne_.wait(lock, [&] { return stopped_ || queued_ < parts_.size(); });
    if (stopped_ || queued_ == parts_.size()) return;
    Part& part = parts_[queued_++];
    const std::string_view bytes = text_.substr(part.part.begin, part.part.end - part.part.begin);
    ++busy_;
    lock.unlock();
    std::optional<QByteArray> counted;
    if (const std::optional<QString> decoded = DecodeWellFormedUtf8Part(bytes))
      counted = CountedUtf8(*decoded);
    const bool ctrlZ = bytes.find('\x1A') != std::string_view::npos;
    lock.lock();
    part.part.counted = std::move(counted);
    part.decoded = true;
    ctrlZ_ = ctrlZ_ || ctrlZ;
    Join(lock);
    if (--busy_ == 0) idle_.notify_all();
  }
}

void DecodingAhead::Join(std::unique_lock<std::mutex>& lock) {
  if (joining_) return;
  joining_ = true;
  // A part decoded without a text was not well-formed: the joining stops there.
  while (!stopped_ && joinedParts_ < parts_.size() && parts_[joinedParts_].decoded &&
         parts_[joinedParts_].part.counted) {
    std::optional<QByteArray>& counted = parts_[joinedParts_].part.counted;
    const QByteArray text = *std::exchange(counted, std::nullopt);
    const bool first = joinedParts_ == 0;
    lock.unlock();
    if (!first) joined_ += '\n';  // parts join as the lines of a whole text follow one another
    joined_ += text;
    lock.lock();
    ++joinedParts_;
  }
  joining_ = false;
}

void DecodingAhead::Abandon() {
  Stop();
  parts_.clear();
  joined_ = {};
}

void DecodingAhead::Stop() {
  {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    queuedOne_.notify_all();
    idle_.wait(lock, [&] { return busy_ == 0; });
  }
  workers_.clear();  // joined
}

DecodingAhead::Decoded DecodingAhead::Finish(std::string_view text) {
  if (stopped_ || !begin_ || text.data() != text_.data() || text.size() < text_.size()) {
    Abandon();
    return {};
  }
  Cut(text, true);
  {
    std::unique_lock lock(mutex_);
    ++busy_;
    Decode(lock, false);  // this thread helps with what is left
    Join(lock);
    --busy_;
    idle_.wait(lock, [&] { return busy_ == 0; });
  }
  Stop();
  Decoded decoded;
  if (joinedParts_ == parts_.size() && !ctrlZ_)
    decoded.layout = TextLayout{TextEncoding::Utf8, *begin_, text.size()};
  if (joinedParts_ > 0)
    decoded.parts.push_back({*begin_, parts_[joinedParts_ - 1].part.end, std::move(joined_)});
  for (size_t i = joinedParts_; i < parts_.size(); ++i)
    decoded.parts.push_back({parts_[i].part.begin, parts_[i].part.end, std::nullopt});
  return decoded;
}
