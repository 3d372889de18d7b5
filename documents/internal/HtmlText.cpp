/*
 * Turns one web page into lines of text. The bytes are decoded and brought to UTF-8, the tags are
 * counted to refuse deep nesting, the memory of the tree is charged to the bound, and only then
 * does gumbo parse. The walk over the tree then feeds TextLines, where block elements end lines
 * and the text between them either flows or keeps its blanks. Both checks have to stay ahead of
 * the parse, since they limit the time and memory it may take.
 */
#include "documents/internal/HtmlText.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <vector>

#include "documents/DocumentText.h"

namespace documents {

namespace {

// The memory gumbo's tree takes for each byte of the page: measured 16 for pages of prose,
// 24 for pages of nothing but short elements.
constexpr uint64_t TreeBytesPerHtmlByte = 24;

// Labels that browsers read as UTF-8 or as Windows-1252; a meta element that names UTF-16
// was read as ASCII, so it means UTF-8.
bool IsLabelOf(QStringView label, std::initializer_list<QStringView> labels) {
  return std::any_of(labels.begin(), labels.end(),
                     [&](QStringView known) { return label.compare(known, Qt::CaseInsensitive) == 0; });
}

// The page's characters, in the encoding its byte-order mark or meta element gives.
QString DecodePage(std::string_view html) {
  // A byte-order mark goes before any meta element, so the label is not even looked for.
  if (html.starts_with("\xEF\xBB\xBF") || html.starts_with("\xFF\xFE") || html.starts_with("\xFE\xFF"))
    return DecodeTextFile(html);
  // Matches both forms, <meta charset="koi8-r"> and <meta http-equiv="Content-Type"
  // content="text/html; charset=koi8-r">. It is static so that the pattern is built once, not for
  // each page of a book.
  static const QRegularExpression metaCharset(
      QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9._:-]+))"),
      QRegularExpression::CaseInsensitiveOption);
  // Latin-1 gives each byte a character, so the label can be searched for before the encoding is
  // known. Only the first 1024 bytes count; a meta element after them is not seen.
  const QString head = QString::fromLatin1(html.data(), qsizetype(std::min<size_t>(html.size(), 1024)));
  const QRegularExpressionMatch match = metaCharset.match(head);
  if (!match.hasMatch()) return DecodeTextFile(html);
  const QString label = match.captured(1);
  if (IsLabelOf(label, {u"utf-8", u"utf8", u"unicode-1-1-utf-8", u"utf-16", u"utf-16le", u"utf-16be"}))
    return DecodeTextPart(html, TextEncoding::MostlyUtf8);
  if (IsLabelOf(label, {u"windows-1252", u"cp1252", u"x-cp1252", u"iso-8859-1", u"iso8859-1", u"latin1",
                        u"l1", u"us-ascii", u"ascii"}))
    return DecodeTextPart(html, TextEncoding::Windows1252);
  // Other labels are left to Qt; one it does not know is treated as if the page had named none.
  QStringDecoder decoder(label.toLatin1().constData());
  if (!decoder.isValid()) return DecodeTextFile(html);
  return decoder(QByteArrayView(html.data(), qsizetype(html.size())));
}

// Elements whose end tag may be left out and which close themselves, and those that hold
// nothing: neither makes a page deeper.
bool NestsWithoutEndTag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_RB:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RTC:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_UNKNOWN:
      return true;
    default:
      return false;
  }
}

// Refuses a page whose tags open elements deeper than MaxHtmlNesting, counting the tags
// without parsing: start tags not closed at once open, end tags close.
void RequireShallowNesting(std::string_view html) {
  // The cast matters: isalnum is undefined for negative values, which the bytes of non-ASCII
  // characters have where char is signed.
  const auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  int depth = 0;
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    // Tags inside a comment open nothing. A comment that is never closed runs to the end of the
    // page, so the count stops there.
    if (html.substr(at, 4) == "<!--") {
      at = html.find("-->", at + 4);
      if (at == std::string_view::npos) return;
      continue;
    }
    const bool closing = at + 1 < html.size() && html[at + 1] == '/';
    const size_t nameStart = at + 1 + (closing ? 1 : 0);
    size_t nameEnd = nameStart;
    while (nameEnd < html.size() && isNameChar(html[nameEnd])) ++nameEnd;
    const size_t tagEnd = html.find('>', nameEnd);
    // A "<" without a name after it, as in "a < b" or "<!DOCTYPE", is no element; the search goes
    // on at the next "<".
    if (nameEnd == nameStart) continue;
    if (tagEnd == std::string_view::npos) return;
    const GumboTag tag = gumbo_tagn_enum(html.data() + nameStart, unsigned(nameEnd - nameStart));
    if (!NestsWithoutEndTag(tag)) {
      if (closing) {
        // Kept at zero or above, so that stray end tags cannot offset later start tags:
        // "</div></div><div>" ends at 1, not at -1.
        depth = std::max(depth - 1, 0);
      } else if (html[tagEnd - 1] != '/' && ++depth > MaxHtmlNesting) {
        throw DocumentError(QStringLiteral("The page nests its elements more than %1 deep, too deep to read.")
                                .arg(MaxHtmlNesting));
      }
    }
    // Goes on from the tag's ">", so a "<" within its attributes is not taken for another tag.
    at = tagEnd;
  }
}

// Asked both on entering and on leaving an element, so text before, inside and after it lands on
// separate lines. Nested blocks add no empty lines, since EndBlock does nothing to the text on an
// empty line. br is missing here because it must end a line even when that line is empty.
bool EndsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_XMP:
      return true;
    default:
      return false;
  }
}

bool KeepsBlanks(GumboTag tag) {
  return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP ||
         tag == GUMBO_TAG_PLAINTEXT || tag == GUMBO_TAG_TEXTAREA;
}

// Leaving out head drops the page's title too; del goes so that deleted text is not read.
bool IsLeftOut(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE ||
         tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_DEL;
}

// Text that keeps its blanks: each line end in it ends a line.
void AddKeptText(std::string_view text, TextLines& lines) {
  // The text is split here because TextLines turns a line end within added text into a blank.
  // "a\n\nb" gives "a", an empty line and "b", which stays open for the text that follows.
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    lines.Add(text.substr(0, end));
    lines.EndLine();
  }
  lines.Add(text);
}

using GumboOutputPtr = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

// The tree's text, walked without recursion, since a page may nest deep.
void AddTreeText(const GumboNode* root, TextLines& lines) {
  struct Visit {
    const GumboNode* node;
    unsigned next;  // child
  };
  // The open nodes from the root down to the current one, each with the index of its next child.
  std::vector<Visit> path{{root, 0}};
  // A count, not a flag: with a textarea inside a pre, leaving the inner one must not end the
  // outer one's effect.
  int kept = 0;  // open elements that keep blanks
  while (!path.empty()) {
    Visit& visit = path.back();
    const GumboNode* node = visit.node;
    // Nodes of mere whitespace count too: in "<b>a</b> <i>b</i>" one of them is all that parts the
    // words.
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      const std::string_view text(node->v.text.text);
      if (kept > 0) {
        AddKeptText(text, lines);
      } else {
        lines.AddFlowing(text);
      }
      path.pop_back();
      continue;
    }
    const bool element = node->type == GUMBO_NODE_ELEMENT;
    const GumboTag tag = element ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
    if (node->type == GUMBO_NODE_COMMENT || node->type == GUMBO_NODE_TEMPLATE ||
        (element && IsLeftOut(tag))) {
      path.pop_back();
      continue;
    }
    // Only documents and elements get this far, so one of these two members of the union is the
    // valid one.
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    // An element without children passes the way in and the way out in the same round, once each.
    if (visit.next == 0 && element) {  // on the way in
      if (EndsBlock(tag)) lines.EndBlock();
      if (KeepsBlanks(tag)) ++kept;
    }
    if (visit.next < children.length) {
      // push_back may move the vector's contents, so `next` is advanced before the push and
      // `visit` is not used after it.
      path.push_back({static_cast<const GumboNode*>(children.data[visit.next++]), 0});
      continue;
    }
    if (element) {  // on the way out
      if (tag == GUMBO_TAG_BR) lines.EndLine();
      if (EndsBlock(tag)) lines.EndBlock();
      if (KeepsBlanks(tag)) --kept;
    }
    path.pop_back();
  }
}

}  // namespace

void AddHtmlText(std::string_view html, TextLines& lines, ExpansionBound& bound) {
  const QByteArray page = DecodePage(html).toUtf8();
  RequireShallowNesting(std::string_view(page.constData(), size_t(page.size())));
  const uint64_t treeBytes = TreeBytesPerHtmlByte * uint64_t(page.size());
  // Charged before the parse, so a page that is too large is refused before gumbo allocates: 1 MB
  // of UTF-8 counts as 24 MB.
  bound.Grow(treeBytes);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the errors are not wanted, only the tree
  // gumbo's nodes point into the page's buffer, so `page` must outlive `tree`.
  const GumboOutputPtr tree(gumbo_parse_with_options(&options, page.constData(), size_t(page.size())),
                            [](GumboOutput* output) { gumbo_destroy_output(&kGumboDefaultOptions, output); });
  if (!tree) throw std::bad_alloc();
  AddTreeText(tree->document, lines);
  // Closes the last line, so that text added next, such as a book's following page, starts on its
  // own.
  lines.EndBlock();
  // Gives back only the estimate for the tree; the text added to `lines` stays charged.
  bound.Shrink(treeBytes);
}

}  // namespace documents
