#include "documents/internal/TextLines.h"

#include <algorithm>

#include "documents/DocumentText.h"

namespace documents {

namespace {

constexpr uint64_t MB = uint64_t(1) << 20;

QString SizeText(uint64_t bytes) {
  return bytes >= MB ? QStringLiteral("%1 MB").arg(bytes / MB) : QStringLiteral("%1 bytes").arg(bytes);
}

constexpr std::string_view ControlCharacters("\r\n\0\x1a", 4);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

DocumentError Damaged(const QString& detail) {
  return DocumentError(QStringLiteral("The document is damaged: %1%2")
                           .arg(detail, detail.endsWith(u'.') ? QString() : QStringLiteral(".")));
}

ExpansionBound::ExpansionBound(ReadControl* control, uint64_t maxBytes, uint64_t inputBytes)
    : control_(control), maxBytes_(maxBytes), inputBytes_(inputBytes) {
  if (control_ != nullptr) {
    control_->size = int64_t(inputBytes_);
    control_->bytesRead = 0;
  }
}

void ExpansionBound::Grow(uint64_t bytes) {
  if (bytes > maxBytes_ - std::min(held_, maxBytes_)) {
    throw DocumentError(
        QStringLiteral("The document is too large: it expands to more than %1.").arg(SizeText(maxBytes_)));
  }
  held_ += bytes;
  if (control_ == nullptr) return;
  if (control_->cancel.load(std::memory_order_relaxed)) throw ReadCancelled();
  // Asking for memory costs a look at the system: only each time a quarter more is held.
  if (control_->beforeGrowing && held_ >= reported_ + std::max(MB, reported_ / 4)) {
    control_->beforeGrowing(int64_t(held_));
    reported_ = held_;
  }
}

uint64_t ExpansionBound::GrowUpTo(uint64_t bytes) {
  const uint64_t left = maxBytes_ - std::min(held_, maxBytes_);
  const uint64_t granted = left == 0 ? bytes : std::min(bytes, left);
  Grow(granted);
  return granted;
}

void ExpansionBound::Progress(double share) {
  if (control_ == nullptr) return;
  if (control_->cancel.load(std::memory_order_relaxed)) throw ReadCancelled();
  control_->bytesRead = int64_t(std::clamp(share, 0.0, 1.0) * double(inputBytes_));
}

void TextLines::Append(std::string_view utf8) {
  if (utf8.empty()) return;
  QByteArray wellFormed;
  if (!QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8()) {
    // A parser's slip (gumbo's, for a character reference past U+10FFFF): U+FFFD instead.
    wellFormed = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
    utf8 = std::string_view(wellFormed.constData(), size_t(wellFormed.size()));
  }
  if (blankPending_) {
    blankPending_ = false;
    if (!LineIsEmpty()) Append(" ");
  }
  const qsizetype from = text_.size();
  bound_.Grow(utf8.size());
  text_.append(utf8.data(), qsizetype(utf8.size()));
  if (utf8.find_first_of(ControlCharacters) == std::string_view::npos) return;
  // Lines end only where the document's structure ends them, and the text reads as a text
  // file's: a line end inside the text is a blank, NUL and Ctrl-Z show as their symbols.
  for (qsizetype at = from; at < text_.size(); ++at) {
    const char c = text_[at];
    if (c == '\r' || c == '\n') {
      text_[at] = ' ';
    } else if (c == '\0' || c == '\x1a') {
      bound_.Grow(2);
      text_.replace(at, 1, c == '\0' ? "\u2400" : "\u241a");
      at += 2;
    }
  }
}

void TextLines::Add(QStringView text) {
  const QByteArray utf8 = text.toUtf8();
  Append(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TextLines::Add(std::string_view utf8) { Append(utf8); }

void TextLines::AddRepeated(char c, uint64_t count) {
  if (count == 0) return;
  bound_.Grow(count);  // first, so that a huge count is refused before it is made
  bound_.Shrink(count);
  Append(std::string(size_t(count), c));
}

void TextLines::AddFlowing(QStringView text) {
  const QByteArray utf8 = text.toUtf8();
  AddFlowing(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TextLines::AddFlowing(std::string_view utf8) {
  for (size_t at = 0; at < utf8.size();) {
    if (IsBlank(utf8[at])) {
      blankPending_ = true;
      ++at;
      continue;
    }
    size_t end = at;
    while (end < utf8.size() && !IsBlank(utf8[end])) ++end;
    Append(utf8.substr(at, end - at));
    at = end;
  }
}

void TextLines::EndLine() {
  blankPending_ = false;
  bound_.Grow(1);
  text_ += '\n';
  lineStart_ = text_.size();
  ++linesEnded_;
}

void TextLines::EndBlock() {
  if (LineIsEmpty()) {
    blankPending_ = false;
  } else {
    EndLine();
  }
}

void TextLines::BeginParagraph() {
  EndBlock();
  paragraphStarts_.push_back(linesEnded_);
}

void TextLines::EndParagraph() {
  const bool endedNone = !paragraphStarts_.empty() && paragraphStarts_.back() == linesEnded_;
  if (!paragraphStarts_.empty()) paragraphStarts_.pop_back();
  if (endedNone || !LineIsEmpty()) EndLine();
}

QByteArray TextLines::Take() {
  // A text file's byte-order mark is not text: one here would be lost as the text is read.
  while (text_.startsWith("\xEF\xBB\xBF")) text_.remove(0, 3);
  qsizetype end = text_.size();
  while (end > 0 && text_[end - 1] == '\n') --end;
  text_.truncate(end);
  lineStart_ = 0;
  return std::move(text_);
}

}  // namespace documents
