#include "ListFormats.h"

#include <charconv>

#include "Summary.h"

namespace {

void AppendCount(std::string& out, int64_t count) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

void AppendTsvField(std::string& out, std::string_view field) {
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
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
}

void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A JSON string; the text is UTF-8 already, so only quotes, backslashes and control
// characters need escapes.
void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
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

void AppendListHeader(std::string& out, ListFormat format) {
  if (format == ListFormat::Tsv) out += "phrase\tcount\n";
  if (format == ListFormat::Csv) out += "phrase,count\r\n";
}

void AppendListRow(std::string& out, ListFormat format, std::string_view phrase, int64_t count) {
  switch (format) {
    case ListFormat::Lines:
      AppendSummaryLine(out, phrase, count);
      out += '\n';
      return;
    case ListFormat::Tsv:
      AppendTsvField(out, phrase);
      out += '\t';
      AppendCount(out, count);
      out += '\n';
      return;
    case ListFormat::Csv:
      AppendCsvField(out, phrase);
      out += ',';
      AppendCount(out, count);
      out += "\r\n";
      return;
    case ListFormat::Jsonl:
      out += "{\"phrase\": ";
      AppendJsonString(out, phrase);
      out += ", \"count\": ";
      AppendCount(out, count);
      out += "}\n";
      return;
  }
}
