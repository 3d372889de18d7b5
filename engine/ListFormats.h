#pragma once
// A summary's phrases and counts as text for other programs: the window's lines, or
// tab-separated, comma-separated or JSON-lines records.

#include <cstdint>
#include <string>
#include <string_view>

enum class ListFormat {
  Lines,  // "phrase (count)", one a line, as the window lists them
  Tsv,    // a header "phrase<TAB>count"; tab, CR, LF and backslash escaped as \t \r \n \\ .
  Csv,    // a header "phrase,count"; RFC 4180: CR LF line ends, fields quoted where needed
  Jsonl,  // {"phrase": "...", "count": N}, one object a line
};

// Appends what comes before the first row: the header line, if the format has one.
void AppendListHeader(std::string& out, ListFormat format);

// Appends the row of one phrase with its line end.
void AppendListRow(std::string& out, ListFormat format, std::string_view phrase, int64_t count);
