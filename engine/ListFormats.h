#pragma once
// The file formats a list of phrases with their counts is written in, as bytes of UTF-8:
// the window's list saving, and quorvane-count's output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

enum class ListFormat {
  Csv,   // RFC 4180: "phrase,count" header, CR LF line ends, quoting where needed, a byte-order mark first
  Tsv,   // "phrase<TAB>count" header, LF line ends, tab, CR, LF and backslash escaped as \t \r \n \\ .
  Text,  // the lines as the list shows them, "phrase (count)", each followed by LF
  Jsonl  // {"phrase": "...", "count": N}, one object a line, LF line ends
};

// The columns a tsv, csv or jsonl list may have after the count, in this order, each where
// it is given: per_million (2 decimals), files, score.
struct ListExtras {
  std::optional<double> perMillion;
  std::optional<int64_t> files;
  std::optional<double> score;
};

// The format a file name asks for by its suffix, letter case ignored: .csv, .tsv, anything else text.
ListFormat ListFormatOfFileName(std::string_view fileName);

// What a file in `format` starts with, before its first line, naming the columns `extras`
// gives.
std::string ListHeader(ListFormat format, const ListExtras& extras = {});

// Appends the line the list shows for `phrase` with `count`: "phrase (count)".
void AppendShownLine(std::string_view phrase, int64_t count, std::string& out);

// Appends the line of `phrase` with `count` in `format`, with the columns of `extras` (none
// in text).
void AppendListLine(ListFormat format, std::string_view phrase, int64_t count, std::string& out,
                    const ListExtras& extras = {});

// Appends one field of a CSV or TSV line, quoted or escaped as the formats above are, for
// files of other columns.
void AppendCsvField(std::string_view field, std::string& out);
void AppendTsvField(std::string_view field, std::string& out);

}  // namespace quorvane
