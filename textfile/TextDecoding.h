#pragma once
// Text files' bytes to lines: encodings, line ends and Ctrl-Z, whole or in parts cut at line
// starts. Knows nothing of where the bytes come from.

#include <QString>
#include <cstddef>
#include <optional>
#include <string_view>

// Decodes the bytes of a text file into its lines, separated by '\n', with no line end
// after the last line.
//
// Encoding: a UTF-8 or UTF-16 (LE or BE) byte-order mark picks that encoding and is
// dropped. Without one, text whose first 64 KB have at least 90 % zeros among the odd bytes
// (or the even bytes) and that is well-formed UTF-16 is read as UTF-16 LE (or BE). Otherwise text that is
// mostly UTF-8, where at most 1 % of the bytes above 127 are not part of a well-formed sequence, is read as
// UTF-8 with each such ill-formed byte read as its Windows-1252 character; anything else is read as
// Windows-1252, one character per byte. No byte is lost either way. Lines: LF, CR LF and a lone CR each end a
// line; Ctrl-Z ends the input; a line end at the very end adds no empty line. A NUL is kept as U+2400 so it
// neither ends nor hides text.
QString DecodeTextFile(std::string_view bytes);

// Reading a file in parts, as DecodeTextFile reads it whole.
enum class TextEncoding { Utf8, MostlyUtf8, Utf16LE, Utf16BE, Windows1252 };

// Where the text of a file's bytes lies and how DecodeTextFile decodes it.
struct TextLayout {
  TextEncoding encoding = TextEncoding::Utf8;
  size_t begin = 0;  // past a byte-order mark
  size_t end = 0;    // at the Ctrl-Z that ends the text, or the end of the bytes
};
// With `encoding`, the text is read in it whatever the bytes suggest: only that encoding's
// own byte-order mark is dropped, and UTF-8 (or MostlyUtf8) reads each ill-formed byte as
// its Windows-1252 character however many there are.
TextLayout LayoutOf(std::string_view bytes, std::optional<TextEncoding> encoding = std::nullopt);

// The bytes of one code unit of `encoding`: 2 for UTF-16, else 1.
size_t CodeUnitBytes(TextEncoding encoding);

// Whether the text of `bytes` laid out as `layout` holds a NUL character.
bool HoldsNul(std::string_view bytes, const TextLayout& layout);

// The first position at or after `from` where a line of the text starts; `layout.end` when
// no line starts there. Any `from` up to `layout.begin` gives 0, the file's start, and any
// from `layout.end` on gives `from`, so that cuts made with it never fall inside a line.
size_t NextLineStart(std::string_view bytes, const TextLayout& layout, size_t from);

// Decodes `bytes`, whole lines of a file's text from a line start on, into lines as
// DecodeTextFile gives them: the same characters and line rules. The part's last line end
// adds no empty line.
QString DecodeTextPart(std::string_view bytes, TextEncoding encoding);

// DecodeTextPart of `bytes` in UTF-8 when they are well-formed UTF-8, which MostlyUtf8 then
// reads the same; nothing otherwise. For a part decoded before its file's layout is known.
std::optional<QString> DecodeWellFormedUtf8Part(std::string_view bytes);
