#include "ui/PaneFill.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr qsizetype SliceCharacters = qsizetype(1) << 19;

}  // namespace

PaneFill::PaneFill(QPlainTextEdit* pane, QString text)
    : pane_(pane), text_(std::move(text)), quiet_(pane), owner_(pane->document()->parent()) {
  old_.reset(pane_->document());
  old_->setParent(nullptr);  // the pane would delete a document of its own when it takes another
  fresh_ = std::make_unique<QTextDocument>();
  fresh_->setDocumentLayout(new QPlainTextDocumentLayout(fresh_.get()));
  fresh_->setDefaultFont(old_->defaultFont());
  fresh_->setDefaultTextOption(old_->defaultTextOption());
  fresh_->setDocumentMargin(old_->documentMargin());
  fresh_->setUndoRedoEnabled(false);  // a load is not undone step by step
  pane_->setDocument(fresh_.get());
}

PaneFill::~PaneFill() {
  if (!old_) return;
  quiet_.reblock();
  pane_->setDocument(old_.get());
  old_.release()->setParent(owner_);
}

bool PaneFill::Step() {
  // Whole lines: the pane lays out the whole of a line each time it grows, so a long line
  // added in slices would be laid out again and again.
  const qsizetype lineEnd = text_.indexOf(u'\n', std::min(text_.size(), filled_ + SliceCharacters));
  const qsizetype end = lineEnd < 0 ? text_.size() : lineEnd + 1;
  if (end == text_.size()) quiet_.unblock();  // the last slice tells the pane's listeners
  QTextCursor cursor(fresh_.get());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringView(text_).mid(filled_, end - filled_).toString());
  filled_ = end;
  // An empty file inserts nothing, so the pane would not tell its listeners of the new text.
  if (text_.isEmpty()) emit pane_->textChanged();
  return filled_ == text_.size();
}

void PaneFill::Keep() {
  fresh_->setUndoRedoEnabled(true);
  pane_->setTextCursor(QTextCursor(fresh_.get()));  // at the start, as setPlainText leaves it
  fresh_.release()->setParent(owner_);
  old_.reset();
}
