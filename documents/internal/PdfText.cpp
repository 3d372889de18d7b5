#include "documents/internal/PdfText.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QList>
#include <QString>
#include <climits>
#include <memory>
#include <mutex>

#include "documents/DocumentText.h"

namespace documents {

namespace {

// Poppler reports what it finds wrong on standard error; the reading says it once instead.
void KeepPopplerQuiet() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Whether `next` goes on the line of `word`: it starts to its right, its middle at the
// height of the word (a raised note mark too).
bool OnTheSameLine(const poppler::rectf& word, const poppler::rectf& next) {
  const double middle = next.y() + next.height() / 2;
  return middle >= word.y() && middle <= word.bottom() && next.x() >= word.right() - word.height() / 2;
}

QString Characters(const poppler::ustring& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), qsizetype(text.size()));
}

}  // namespace

// Poppler's words come in reading order; the lines are made of them here, since its own
// text breaks a line at a wide gap, as after a tab.
QByteArray PdfText(std::string_view pdf, ExpansionBound& bound) {
  KeepPopplerQuiet();
  if (pdf.size() > size_t(INT_MAX))
    throw DocumentError(QStringLiteral("The PDF is too large: 2 GB at most."));
  const std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
  if (!document) throw Damaged(QStringLiteral("its PDF structure cannot be read"));
  if (document->is_locked()) throw DocumentError(QStringLiteral("The PDF is protected by a password."));
  TextLines lines(bound);
  const int pages = document->pages();
  bool anyText = false;
  for (int i = 0; i < pages; ++i) {
    bound.Progress(double(i) / double(pages));
    const std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page) continue;
    const std::vector<poppler::text_box> words = page->text_list();
    if (anyText && !words.empty()) lines.EndLine();
    const poppler::text_box* previous = nullptr;
    for (const poppler::text_box& box : words) {
      const QString word = Characters(box.text()).trimmed();
      if (word.isEmpty()) continue;
      if (previous != nullptr) {
        const poppler::rectf before = previous->bbox();
        if (!OnTheSameLine(before, box.bbox())) {
          lines.EndLine();
        } else if (previous->has_space_after() || box.bbox().x() - before.right() > before.height() / 10) {
          lines.Add(QStringView(u" "));
        }
      }
      lines.Add(word);
      previous = &box;
      anyText = true;
    }
  }
  if (!anyText)
    throw DocumentError(QStringLiteral("The PDF holds no text: its pages may be scanned images."));
  return lines.Take();
}

}  // namespace documents
