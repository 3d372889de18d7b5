#include "engine/ListFormats.h"

#include <charconv>

#include "engine/internal/Lexicon.h"

namespace quorvane {

using namespace internal;

namespace {

bool EndsWithCaseless(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (AsciiLower(text[i]) != suffix[i]) return false;
  }
  return true;
}

void AppendCount(int64_t count, std::string& out) {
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

ListFormat ListFormatOfFileName(std::string_view fileName) {
  if (EndsWithCaseless(fileName, ".csv")) return ListFormat::Csv;
  if (EndsWithCaseless(fileName, ".tsv")) return ListFormat::Tsv;
  return ListFormat::Text;
}

std::string_view ListHeader(ListFormat format) {
  switch (format) {
    case ListFormat::Csv:
      return "\xEF\xBB\xBFphrase,count\r\n";
    case ListFormat::Tsv:
      return "phrase\tcount\n";
    case ListFormat::Text:
    case ListFormat::Jsonl:
      break;
  }
  return {};
}

void AppendListLine(ListFormat format, std::string_view phrase, int64_t count, std::string& out) {
  switch (format) {
    case ListFormat::Csv:
      AppendCsvField(phrase, out);
      out += ',';
      AppendCount(count, out);
      out += "\r\n";
      return;
    case ListFormat::Tsv:
      AppendTsvField(phrase, out);
      out += '\t';
      AppendCount(count, out);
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
      out += "}\n";
      return;
  }
}

}  // namespace quorvane
