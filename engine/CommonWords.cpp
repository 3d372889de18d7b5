/*
 * Holds the built-in word list as one text and cuts such texts into separate words. The list has
 * the same form as any text given to the splitter, so both can go through the same code.
 */
#include "engine/CommonWords.h"

namespace quorvane {

// Adjacent literals are joined into one string, so each must end in \n: without it the last word
// of one line and the first of the next would become a single word.
const std::string_view DefaultCommonWords =
    // articles and determiners
    "a\nan\nthe\nthis\nthat\nthese\nthose\nsome\nany\nno\nevery\neach\neither\nneither\nall\nboth\n"
    "few\nmany\nmuch\nmore\nmost\nless\nleast\nother\nanother\nsuch\nwhat\nwhich\nwhose\n"
    // pronouns
    "i\nme\nmy\nmine\nmyself\nyou\nyour\nyours\nyourself\nyourselves\nhe\nhim\nhis\nhimself\nshe\nher\n"
    "hers\nherself\nit\nits\nitself\nwe\nus\nour\nours\nourselves\nthey\nthem\ntheir\ntheirs\n"
    "themselves\nwho\nwhom\none\nones\nsomething\nanything\nnothing\neverything\nsomeone\nanyone\n"
    "everyone\nnobody\n"
    // prepositions
    "about\nabove\nacross\nafter\nagainst\nalong\namong\naround\nat\nbefore\nbehind\nbelow\nbeneath\n"
    "beside\nbetween\nbeyond\nby\ndown\nduring\nexcept\nfor\nfrom\nin\ninside\ninto\nlike\nnear\nof\n"
    "off\non\nonto\nout\noutside\nover\npast\nsince\nthrough\nthroughout\ntill\nto\ntoward\ntowards\n"
    "under\nuntil\nup\nupon\nwith\nwithin\nwithout\n"
    // conjunctions
    "and\nbut\nor\nnor\nso\nyet\nif\nthan\nthen\nbecause\nalthough\nthough\nwhile\nwhether\nunless\n"
    "as\nonce\nwhere\nwhen\nwhy\nhow\n"
    // auxiliary and modal verbs
    "be\nam\nis\nare\nwas\nwere\nbeen\nbeing\nhave\nhas\nhad\nhaving\ndo\ndoes\ndid\ndone\ndoing\n"
    "will\nwould\nshall\nshould\ncan\ncould\nmay\nmight\nmust\nought\n"
    // contractions
    "i'm\nyou're\nhe's\nshe's\nit's\nwe're\nthey're\ni've\nyou've\nwe've\nthey've\ni'd\nyou'd\n"
    "he'd\nshe'd\nwe'd\nthey'd\ni'll\nyou'll\nhe'll\nshe'll\nwe'll\nthey'll\nisn't\naren't\nwasn't\n"
    "weren't\nhasn't\nhaven't\nhadn't\ndon't\ndoesn't\ndidn't\nwon't\nwouldn't\ncan't\ncannot\n"
    "couldn't\nshouldn't\nmustn't\nlet's\nthat's\nthere's\nwhat's\n"
    // common adverbs
    "not\nvery\ntoo\nalso\njust\nonly\neven\nstill\nalready\nagain\never\nnever\nalways\noften\n"
    "sometimes\nhere\nthere\nnow\nwell\nquite\nrather\nperhaps\nalmost\nenough\nindeed\n"
    "however\nthus\ntherefore\nyes\n";

// The words are copied into strings of their own, so they outlive `text`. Repeated words are kept,
// and a text that is empty or all separators gives an empty vector.
std::vector<std::string> SplitCommonWords(std::string_view text) {
  std::vector<std::string> words;
  constexpr std::string_view Separators = " \t\r\n";
  for (size_t start = text.find_first_not_of(Separators); start != std::string_view::npos;) {
    // The last word may have no separator after it; the npos found then becomes the text's size.
    // In "a\r\nthe", "a" spans 0 to 1 and "the" spans 3 to 6.
    const size_t end = std::min(text.find_first_of(Separators, start), text.size());
    words.emplace_back(text.substr(start, end - start));
    // Skips a whole run of separators, so blank lines and \r\n yield no empty words. From the end
    // of the text it finds npos, which ends the loop.
    start = text.find_first_not_of(Separators, end);
  }
  return words;
}

}  // namespace quorvane
