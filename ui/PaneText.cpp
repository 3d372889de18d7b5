#include "ui/PaneText.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "engine/Parallel.h"
#include "textfile/CountedText.h"

namespace {

// toRawText takes about 2 ns a character, a cursor's selected text (the same raw characters)
// about 7 but by the slice: a text of up to WholeAtOnce characters is read at once, a longer
// one a slice each step.
constexpr int WholeAtOnce = 1 << 24;
constexpr int ReadSliceCharacters = 1 << 20;
constexpr qsizetype FillSliceCharacters = qsizetype(1) << 19;

}  // namespace

std::unique_ptr<QTextDocument> NewDocumentLike(const QTextDocument& model) {
  auto document = std::make_unique<QTextDocument>();
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  document->setDefaultFont(model.defaultFont());
  document->setDefaultTextOption(model.defaultTextOption());
  document->setDocumentMargin(model.documentMargin());
  return document;
}

PaneText::PaneText(QPlainTextEdit* pane)
    : pane_(pane), cursor_(pane->document()), length_(pane->document()->characterCount() - 1) {}

PaneText::~PaneText() {
  if (!old_) return;
  pane_->setDocument(old_.get());
  old_.release()->setParent(owner_);
}

QString PaneText::Lines() const { return CountedLines(pane_->document()->toRawText()); }

bool PaneText::ReadStep() {
  if (length_ <= WholeAtOnce) {
    raw_ = pane_->document()->toRawText();
    return true;
  }
  const int end = std::min(length_, cursor_.position() + ReadSliceCharacters);
  cursor_.setPosition(end, QTextCursor::KeepAnchor);
  raw_ += cursor_.selectedText();
  cursor_.setPosition(end);
  return end == length_;
}

QByteArray PaneText::TakeUtf8() {
  const QString raw = std::move(raw_);
  constexpr qsizetype MinPiece = qsizetype(1) << 20;
  const int pieces = int(std::clamp<qsizetype>(raw.size() / MinPiece, 1, quorvane::HardwareThreads()));
  std::vector<qsizetype> starts{0};
  for (int i = 1; i < pieces; ++i) {
    qsizetype at = raw.size() * i / pieces;
    if (raw.at(at).isLowSurrogate()) ++at;  // a pair stays whole
    starts.push_back(at);
  }
  starts.push_back(raw.size());
  std::vector<QByteArray> converted(static_cast<size_t>(pieces));
  quorvane::ParallelFor(pieces, [&](int i) {
    converted[size_t(i)] = CountedUtf8(raw.mid(starts[i], starts[i + 1] - starts[i]));
  });
  qsizetype size = 0;
  for (const QByteArray& piece : converted) size += piece.size();
  QByteArray utf8;
  utf8.reserve(size);
  for (const QByteArray& piece : converted) utf8 += piece;
  return utf8;
}

void PaneText::Fill(QString text) {
  text_ = std::move(text);
  filled_ = 0;
  quiet_.emplace(pane_);
  owner_ = pane_->document()->parent();
  old_.reset(pane_->document());
  old_->setParent(nullptr);  // the pane would delete a document of its own when it takes another
  fresh_ = NewDocumentLike(*old_);
  fresh_->setUndoRedoEnabled(false);  // a load is not undone step by step
  pane_->setDocument(fresh_.get());
}

bool PaneText::FillStep() {
  // Whole lines: the pane lays out the whole of a line each time it grows, so a long line
  // added in slices would be laid out again and again.
  const qsizetype lineEnd = text_.indexOf(u'\n', std::min(text_.size(), filled_ + FillSliceCharacters));
  const qsizetype end = lineEnd < 0 ? text_.size() : lineEnd + 1;
  QTextCursor cursor(fresh_.get());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringView(text_).mid(filled_, end - filled_).toString());
  filled_ = end;
  return filled_ == text_.size();
}

// The pane's listeners hear of the new text only here: a cancel that comes after the last
// slice puts the old document back, and they must not have taken the new one for an edit.
void PaneText::Keep() {
  fresh_->setUndoRedoEnabled(true);
  quiet_.reset();
  fresh_->setModified(false);                       // a loaded text is not an edited one
  pane_->setTextCursor(QTextCursor(fresh_.get()));  // at the start, as setPlainText leaves it
  fresh_.release()->setParent(owner_);
  emit pane_->textChanged();  // while the old document, which highlights may point into, is there
  old_.reset();
}

double PaneText::Share() const {
  if (fresh_) return text_.isEmpty() ? 1.0 : double(filled_) / double(text_.size());
  return length_ == 0 ? 1.0 : double(cursor_.position()) / length_;
}
