#include "ui/Occurrences.h"

#include "engine/PhraseSearch.h"

using namespace quorvane;

namespace {

// Turns increasing UTF-8 byte offsets into UTF-16 positions of the same well-formed text,
// reading each byte once.
class Utf16Positions {
 public:
  explicit Utf16Positions(const QByteArray& utf8) : utf8_(utf8) {}
  int At(size_t byteOffset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8_.constData());
    int units = 0;
    // A character takes one unit, or two if it takes four bytes.
    for (size_t i = byte_; i < byteOffset; ++i) units += ((bytes[i] & 0xC0) != 0x80) + (bytes[i] >= 0xF0);
    byte_ = byteOffset;
    position_ += units;
    return position_;
  }

 private:
  const QByteArray& utf8_;
  size_t byte_ = 0;
  int position_ = 0;
};

}  // namespace

std::vector<Occurrence> FindOccurrences(const QString& text, const QString& phrase,
                                        const DelimiterSet& delimiters) {
  const QByteArray utf8 = text.toUtf8();
  const QByteArray phraseUtf8 = phrase.toUtf8();
  const std::vector<TextRange> ranges =
      FindAllOccurrences({utf8.constData(), static_cast<size_t>(utf8.size())},
                         {phraseUtf8.constData(), static_cast<size_t>(phraseUtf8.size())}, delimiters);
  std::vector<Occurrence> found(ranges.size());
  Utf16Positions begins(utf8);
  Utf16Positions ends(utf8);  // ends increase with begins: every occurrence has as many words
  for (size_t i = 0; i < ranges.size(); ++i) found[i] = {begins.At(ranges[i].begin), ends.At(ranges[i].end)};
  return found;
}
