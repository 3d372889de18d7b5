/*
 * Turns engine results into plain values that a test can compare whole: a tally into phrase and
 * count pairs, a summary into its shown lines, and a list of lines into one text. It also supplies
 * a table of word pairs whose code points differ although Unicode treats them as equivalent, some
 * only once letter case is ignored too.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/ListWriter.h"
#include "engine/Summary.h"
#include "engine/Tally.h"

using Entries = std::vector<std::pair<std::string, int64_t>>;

// A tally's entries in its ascending phrase order.
inline Entries EntriesOf(const quorvane::Tally& tally) {
  Entries entries;
  for (size_t i = 0; i < tally.size(); ++i) entries.emplace_back(tally.Phrase(i), tally.Count(i));
  return entries;
}

inline std::vector<std::string> LinesOf(const quorvane::SummaryLines& summary) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < summary.size(); ++i) lines.push_back(quorvane::ShownLine(summary, i));
  return lines;
}

// Ends the last line with a newline as well: "a" and "b" give "a\nb\n", and an empty list gives an
// empty string.
inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + '\n';
  return text;
}

// Two spellings of one word that are canonically equivalent, up to letter case.
struct EquivalentSpellings {
  const char* name;
  std::string first;
  std::string second;
};

// Built on the first call and shared afterwards, so the reference stays valid until the program
// exits. The last row differs only in the order of its marks: U+0323 sits below and U+0302 above,
// so normalization sorts both spellings into one sequence.
inline const std::vector<EquivalentSpellings>& CanonicallyEquivalentSpellings() {
  static const std::vector<EquivalentSpellings> pairs = {
      {"e acute, composed then decomposed", "caf\u00e9", "cafe\u0301"},
      {"e acute, decomposed then composed", "cafe\u0301", "caf\u00e9"},
      {"n tilde", "ma\u00f1ana", "man\u0303ana"},
      {"A ring and the angstrom sign", "\u00c5ngstr\u00f6m", "\u212bngstro\u0308m"},
      {"A ring, composed and decomposed", "\u00c5sa", "A\u030asa"},
      {"A ring acute, in three compositions", "\u01fa", "A\u030a\u0301"},
      {"A ring acute, ring composed", "\u01fa", "\u00c5\u0301"},
      {"Hangul syllables and their jamo", "\ud55c\uad6d", "\u1112\u1161\u11ab\u1100\u116e\u11a8"},
      {"a case variant on top, decomposed", "Caf\u00e9", "CAFE\u0301"},
      {"a case variant on top, composed", "\u01fb", "A\u030a\u0301"},
      {"marks in either order below and above", "a\u0323\u0302", "a\u0302\u0323"},
  };
  return pairs;
}
