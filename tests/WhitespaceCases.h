#pragma once
// The blanks that are not the blank: one table for the engine's tests and the window's.

#include <string>
#include <utility>
#include <vector>

struct WhitespaceCase {
  std::string name;
  std::string delimiterText;                        // "default" keeps the default set
  std::string text;                                 // UTF-8, lines separated by '\n'
  std::vector<std::pair<std::string, int>> tally2;  // in ascending phrase order
};

inline std::vector<WhitespaceCase> WhitespaceCases() {
  std::vector<WhitespaceCase> cases = {
      {"a tab after a sentence",
       "default",
       "the big dog barked.\tthe big dog barked.",
       {{"big dog", 2}, {"dog barked", 2}, {"the big", 2}}},
      {"a tab at the start of a line", "default", "\tAnd all\nAnd all", {{"all And", 1}, {"And all", 2}}},
      {"French typography", "default", "il a dit\u00a0: oui", {{"a dit", 1}, {"dit oui", 1}, {"il a", 1}}},
      {"runs of mixed blanks", "default", "a \t\u00a0\u3000 b", {{"a b", 1}}},
      {"a tab named as a delimiter breaks phrases", " . , \t", "a\tb c", {{"b c", 1}}},
      {"a no-break space named as a delimiter breaks phrases", "\u00a0", "a\u00a0b c", {{"b c", 1}}},
  };
  // Every character with the White_Space property that can stand inside a line.
  const std::pair<const char*, const char*> blanks[] = {
      {"U+0009", "\t"},     {"U+000B", "\v"},     {"U+000C", "\f"},     {"U+0085", "\u0085"},
      {"U+00A0", "\u00a0"}, {"U+1680", "\u1680"}, {"U+2000", "\u2000"}, {"U+2001", "\u2001"},
      {"U+2002", "\u2002"}, {"U+2003", "\u2003"}, {"U+2004", "\u2004"}, {"U+2005", "\u2005"},
      {"U+2006", "\u2006"}, {"U+2007", "\u2007"}, {"U+2008", "\u2008"}, {"U+2009", "\u2009"},
      {"U+200A", "\u200a"}, {"U+2028", "\u2028"}, {"U+2029", "\u2029"}, {"U+202F", "\u202f"},
      {"U+205F", "\u205f"}, {"U+3000", "\u3000"},
  };
  for (const auto& [name, blank] : blanks) {
    cases.push_back({std::string(name) + " separates words without a break",
                     "default",
                     std::string("x") + blank + "y z",
                     {{"x y", 1}, {"y z", 1}}});
  }
  return cases;
}
