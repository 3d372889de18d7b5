#include "engine/IntroText.h"

namespace quorvane {

// Several lines end in one or two blanks; they are part of the text as written.
const std::string_view IntroText =
    "This utility program was written to assist a developer investigating \"Search\n"
    "Engine Optimization\", (SEO).  Without going into detail, counts of 2, 3, and 4 \n"
    "word phrases are apparently signficant in ranking search results.\n"
    "\n"
    "There are nearly as many phrases of any given length as there are words in \n"
    "any document since every word from the Nth word on forms a new N word \n"
    "phrase.  A large majority of these will not be useful in SEO studies, but the \n"
    "program allows ignoring single occurrence phrases and sorting phrases in \n"
    "descending occurrence order.\n"
    "\n"
    "Click any of the \"Show\" buttons now to see the phrases in this introductory text.  \n"
    "Use the \"Load\" button to load any file of text for analysis.\n"
    "\n"
    "Here  is a repeat of the above paragraph just to guarantee some duplicate \n"
    "phrases for testing.  Click any of the \"Show\" buttons to see the phrases in this \n"
    "introductory text.  Use the \"Load\" button to load any file of text for analysis.\n"
    "\n"
    "The default delimiters marking word separators are listed below.  The list may \n"
    "be modified if necessary. Changes are retained across file loads, but are not \n"
    "currently retained across program executions. Blanks were (and may be)  \n"
    "inserted between delimiters for readability.  Blank is the only mandatory  \n"
    "delimiter.";

}  // namespace quorvane
