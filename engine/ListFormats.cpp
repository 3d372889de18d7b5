/*
 * Turns phrases, counts and optional extra columns into the bytes of a CSV, TSV, text or JSON
 * Lines list. A caller takes ListHeader once and then AppendListLine for each row, with the same
 * extras given in both. Both walk the extras through ForEachExtra, which keeps names and values in
 * the same order. Rows are appended to the caller's string, and no state is kept between calls.
 */
#include "engine/ListFormats.h"

#include <charconv>

#include "engine/internal/Lexicon.h"

namespace quorvane {

using namespace internal;

namespace {

// Only `text` is lowered, so `suffix` must be given in lower case.
bool EndsWithCaseless(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (AsciiLower(text[i]) != suffix[i]) return false;
  }
  return true;
}

void AppendCount(int64_t count, std::string& out) {
  // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room
  // here.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

}  // namespace

void AppendCsvField(std::string_view field, std::string& out) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    // A quote inside the field is doubled: say "hi" is written as "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendTsvField(std::string_view field, std::string& out) {
  for (const char c : field) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      // The backslash is escaped too, so a phrase holding a backslash and a t stays distinct from
      // one holding a tab.
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
}

namespace {

// A JSON string; the text is UTF-8 already, so only quotes, backslashes and control
// characters need escapes.
void AppendJsonString(std::string_view text, std::string& out) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Where char is signed, the bytes of multi-byte characters are negative and would pass for
    // control characters below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

void AppendShownLine(std::string_view phrase, int64_t count, std::string& out) {
  out += phrase;
  out += " (";
  AppendCount(count, out);
  out += ')';
}

// Jsonl is not chosen by any name: "Words.CSV" gives Csv, but "list.jsonl" gives Text, so a caller
// that wants Jsonl must ask for it itself.
ListFormat ListFormatOfFileName(std::string_view fileName) {
  if (EndsWithCaseless(fileName, ".csv")) return ListFormat::Csv;
  if (EndsWithCaseless(fileName, ".tsv")) return ListFormat::Tsv;
  return ListFormat::Text;
}

namespace {

// Appends `value` with `decimals` digits after the point, or as the shortest text that
// reads back as it when `decimals` is not given.
void AppendNumber(double value, std::optional<int> decimals, std::string& out) {
  // to_chars takes no notice of the locale, so the point is a '.' and a decimal comma cannot split
  // a CSV field.
  char digits[64];
  const auto end =
      decimals ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, *decimals)
               : std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

// Calls `column(name, append)` for each column of `extras`, `append(out)` appending its value.
template <class Column>
void ForEachExtra(const ListExtras& extras, const Column& column) {
  // The order of these tests is the column order of header and rows alike; a new column belongs
  // here and in ListExtras.
  if (extras.perMillion)
    column("per_million", [&](std::string& out) { AppendNumber(*extras.perMillion, 2, out); });
  if (extras.files) column("files", [&](std::string& out) { AppendCount(*extras.files, out); });
  if (extras.score)
    column("score", [&](std::string& out) { AppendNumber(*extras.score, std::nullopt, out); });
}

}  // namespace

std::string ListHeader(ListFormat format, const ListExtras& extras) {
  std::string header;
  const auto names = [&](char separator) {
    ForEachExtra(extras, [&](std::string_view name, const auto&) {
      header += separator;
      header += name;
    });
  };
  switch (format) {
    case ListFormat::Csv:
      header = "\xEF\xBB\xBFphrase,count";
      names(',');
      header += "\r\n";
      break;
    case ListFormat::Tsv:
      header = "phrase\tcount";
      names('\t');
      header += '\n';
      break;
    case ListFormat::Text:
    case ListFormat::Jsonl:
      break;
  }
  return header;
}

void AppendListLine(ListFormat format, std::string_view phrase, int64_t count, std::string& out,
                    const ListExtras& extras) {
  const auto values = [&](char separator) {
    ForEachExtra(extras, [&](std::string_view, const auto& append) {
      out += separator;
      append(out);
    });
  };
  switch (format) {
    case ListFormat::Csv:
      AppendCsvField(phrase, out);
      out += ',';
      AppendCount(count, out);
      values(',');
      out += "\r\n";
      return;
    case ListFormat::Tsv:
      AppendTsvField(phrase, out);
      out += '\t';
      AppendCount(count, out);
      values('\t');
      out += '\n';
      return;
    case ListFormat::Text:
      AppendShownLine(phrase, count, out);
      out += '\n';
      return;
    case ListFormat::Jsonl:
      out += "{\"phrase\": ";
      AppendJsonString(phrase, out);
      out += ", \"count\": ";
      AppendCount(count, out);
      ForEachExtra(extras, [&](std::string_view name, const auto& append) {
        // The names are the fixed ones of ForEachExtra, which need no JSON escaping.
        out += ", \"";
        out += name;
        out += "\": ";
        append(out);
      });
      out += "}\n";
      return;
  }
}

}  // namespace quorvane
