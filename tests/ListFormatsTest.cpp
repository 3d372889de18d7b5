/*
 * Checks the exact bytes of a phrase list written as CSV, TSV or plain text, and the choice of
 * format from a file name. A written list is the format's header followed by one appended line for
 * each phrase and count, so an empty list still gives the header, which for plain text is empty.
 */
#include "engine/ListFormats.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quorvane;

namespace {

using PhraseCounts = std::vector<std::pair<std::string, int64_t>>;

std::string Written(ListFormat format, const PhraseCounts& lines) {
  std::string out(ListHeader(format));
  for (const auto& [phrase, count] : lines) AppendListLine(format, phrase, count, out);
  return out;
}

struct FormatCase {
  const char* name;
  ListFormat format;
  PhraseCounts lines;
  std::string expected;
};

TEST(ListFormats, WritesHeaderQuotingAndEscapes) {
  // The UTF-8 byte order mark, expected before the CSV header and in no other format.
  const std::string bom = "\xEF\xBB\xBF";
  // CSV doubles quotes inside a quoted field, while TSV puts a backslash escape in place of tab,
  // line end and backslash and leaves quotes alone. The count 2147483648 is one more than a signed
  // 32-bit number holds.
  const std::vector<FormatCase> cases = {
      {"CSV, empty list", ListFormat::Csv, {}, bom + "phrase,count\r\n"},
      {"CSV, plain fields",
       ListFormat::Csv,
       {{"of the", 12}, {"Straße und", 2}},
       bom + "phrase,count\r\nof the,12\r\nStraße und,2\r\n"},
      {"CSV, quoted when needed",
       ListFormat::Csv,
       {{"a,b", 2}, {"say \"hi\"", 3}, {"x\ry", 4}, {"x\ny", 5}, {"it's fine", 6}},
       bom + "phrase,count\r\n\"a,b\",2\r\n\"say \"\"hi\"\"\",3\r\n\"x\ry\",4\r\n\"x\ny\",5\r\nit's "
             "fine,6\r\n"},
      {"TSV, empty list", ListFormat::Tsv, {}, "phrase\tcount\n"},
      {"TSV, escapes",
       ListFormat::Tsv,
       {{"a\tb", 2}, {"c\\d", 3}, {"e\rf\ng", 4}, {"h, \"i\"", 2147483648}},
       "phrase\tcount\na\\tb\t2\nc\\\\d\t3\ne\\rf\\ng\t4\nh, \"i\"\t2147483648\n"},
      {"text, empty list", ListFormat::Text, {}, ""},
      {"text, the lines as shown",
       ListFormat::Text,
       {{"of the", 12}, {"a, \"b\"", 1}},
       "of the (12)\na, \"b\" (1)\n"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.format, c.lines), c.expected);
  }
}

TEST(ListFormats, FormatOfFileName) {
  // What follows the last dot decides, in either case: "a.csv.txt" is text, and so is "csv", which
  // has no dot.
  const std::vector<std::pair<const char*, ListFormat>> cases = {
      {"list.csv", ListFormat::Csv}, {"/tmp/LIST.CSV", ListFormat::Csv}, {"a.tsv", ListFormat::Tsv},
      {"a.Tsv", ListFormat::Tsv},    {"a.txt", ListFormat::Text},        {"a", ListFormat::Text},
      {"csv", ListFormat::Text},     {"a.csv.txt", ListFormat::Text},    {"a.csvx", ListFormat::Text},
  };
  for (const auto& [name, format] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ListFormatOfFileName(name), format);
  }
}

}  // namespace
