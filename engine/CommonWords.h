#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The built-in common words: English function words (articles, pronouns, prepositions,
// conjunctions, auxiliary and modal verbs, common adverbs), lower case, one a line.
extern const std::string_view DefaultCommonWords;

// The words of `text`, split on blanks, tabs and line ends, in order.
std::vector<std::string> SplitCommonWords(std::string_view text);

}  // namespace quorvane
