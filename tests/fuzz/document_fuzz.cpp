// Fuzzes the document reader over every kind: the input is read as a file named
// document.html, so that content starting with a tag is a web page, and zips, PDFs and
// compressed files are found by their magic. Reading either gives text or throws
// DocumentError; anything else escaping, or text that breaks an invariant, ends the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "documents/DocumentText.h"

namespace {

void Require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "Invariant broken: %s\n", invariant);
  std::abort();
}

constexpr uint64_t MaxBytes = uint64_t(64) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const QString name = QStringLiteral("document.html");
  const DocumentKind kind = KindOf(bytes, name);
  std::optional<QByteArray> text;
  try {
    text = DocumentText(bytes, name, nullptr, MaxBytes);
  } catch (const DocumentError&) {
    return 0;
  }
  Require(text.has_value() == (kind != DocumentKind::Plain), "only plain text is left as it is");
  if (!text) return 0;
  Require(uint64_t(text->size()) <= MaxBytes, "the text stays within the bound");
  // What a compressed file holds may be plain text, which comes out as the bytes it is.
  if (IsCompressed(kind)) return 0;
  // Well-formed UTF-8 without a byte-order mark, a carriage return, a NUL, a Ctrl-Z or a line
  // end at the end: nothing that a text file's reading would change.
  Require(DecodeTextFile(std::string_view(text->constData(), size_t(text->size()))).toUtf8() == *text,
          "the text reads back as it is");
  return 0;
}
