// Fuzzes the decoding of text files. Decoding never fails: an exception escaping
// DecodeTextFile ends the run like any broken invariant, and libFuzzer keeps the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "textfile/TextDecoding.h"

namespace {

void Require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "Invariant broken: %s\n", invariant);
  std::abort();
}

bool StartsWithUtf16ByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff");
}

bool StartsWithByteOrderMark(std::string_view bytes) {
  return StartsWithUtf16ByteOrderMark(bytes) || bytes.starts_with("\xef\xbb\xbf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const QString text = DecodeTextFile(bytes);
  Require(!text.contains(u'\r'), "lines hold no carriage return; '\\n' is the only line end");
  Require(!text.contains(QChar(0x1A)), "nothing from a Ctrl-Z on is loaded");
  const auto isUtf16 = [](std::string_view text) {
    const TextEncoding encoding = LayoutOf(text).encoding;
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
  };
  // UTF-16 without a mark is taken only where it decodes without error: a U+FFFD there was in it.
  if (!StartsWithByteOrderMark(bytes) && !isUtf16(bytes) &&
      bytes.find("\xef\xbf\xbd") == std::string_view::npos) {
    Require(!text.contains(QChar::ReplacementCharacter),
            "without a byte-order mark no byte is lost: none becomes U+FFFD");
  }
  // In UTF-16, marked or not, a Ctrl-Z is a code unit, and a byte 26 may be half of another;
  // and the bytes before one may look like UTF-16 without a mark where the whole does not.
  const TextLayout layout = LayoutOf(bytes);
  const size_t ctrlZ = bytes.find('\x1a');
  if (ctrlZ != std::string_view::npos && !isUtf16(bytes) && !isUtf16(bytes.substr(0, ctrlZ))) {
    Require(DecodeTextFile(bytes.substr(0, ctrlZ)) == text,
            "the bytes after a Ctrl-Z change nothing that is loaded");
  }
  // Read in two parts cut at a line start, as quorvane-count reads shards, the text is the same.
  const size_t cut = NextLineStart(bytes, layout, size / 2);
  if (cut > layout.begin && cut < layout.end) {
    const QString first = DecodeTextPart(bytes.substr(layout.begin, cut - layout.begin), layout.encoding);
    const QString second = DecodeTextPart(bytes.substr(cut, layout.end - cut), layout.encoding);
    Require(first + u'\n' + second == text, "two parts cut at a line start decode as the whole");
  } else if (layout.begin < layout.end) {
    Require(DecodeTextPart(bytes.substr(layout.begin, layout.end - layout.begin), layout.encoding) == text,
            "the text in one part decodes as the whole");
  }
  return 0;
}
