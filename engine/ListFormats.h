#pragma once
// The file formats a list of phrases with their counts is written in, as bytes of UTF-8:
// the window's list saving, and quorvane-count's output.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

enum class ListFormat {
  Csv,   // RFC 4180: "phrase,count" header, CR LF line ends, quoting where needed, a byte-order mark first
  Tsv,   // "phrase<TAB>count" header, LF line ends, tab, CR, LF and backslash escaped as \t \r \n \\ .
  Text,  // the lines as the list shows them, "phrase (count)", each followed by LF
  Jsonl  // {"phrase": "...", "count": N}, one object a line, LF line ends
};

// The format a file name asks for by its suffix, letter case ignored: .csv, .tsv, anything else text.
ListFormat ListFormatOfFileName(std::string_view fileName);

// What a file in `format` starts with, before its first line.
std::string_view ListHeader(ListFormat format);

// Appends the line the list shows for `phrase` with `count`: "phrase (count)".
void AppendShownLine(std::string_view phrase, int64_t count, std::string& out);

// Appends the line of `phrase` with `count` in `format`.
void AppendListLine(ListFormat format, std::string_view phrase, int64_t count, std::string& out);

// Appends one field of a CSV or TSV line, quoted or escaped as the formats above are, for
// files of other columns.
void AppendCsvField(std::string_view field, std::string& out);
void AppendTsvField(std::string_view field, std::string& out);

}  // namespace quorvane
