#include "ui/WholeTextDelete.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "ui/PaneText.h"

WholeTextDelete::WholeTextDelete(QPlainTextEdit* pane) : QObject(pane), pane_(pane) {
  pane_->installEventFilter(this);
}

WholeTextDelete::~WholeTextDelete() = default;

void WholeTextDelete::Forget() { deleted_.reset(); }

bool WholeTextDelete::eventFilter(QObject* watched, QEvent* event) {
  if (watched != pane_ || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::Undo)) return Restore();
  if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace))
    return DeleteAll();
  return false;
}

// Only when the selection is the whole of a long text.
bool WholeTextDelete::DeleteAll() {
  QTextDocument* document = pane_->document();
  const QTextCursor selection = pane_->textCursor();
  if (pane_->isReadOnly() || document->characterCount() < LongText || selection.selectionStart() != 0 ||
      selection.selectionEnd() != document->characterCount() - 1)
    return false;
  QObject* owner = document->parent();
  document->setParent(nullptr);  // the pane would delete a document of its own when it takes another
  std::unique_ptr<QTextDocument> deleted(document);
  QTextDocument* empty = NewDocumentLike(*document).release();
  empty->setParent(owner);
  pane_->setDocument(empty);
  empty->setModified(true);
  deleted_ = std::move(deleted);
  emit pane_->textChanged();
  return true;
}

// Once the document that took the text's place has nothing left to undo.
bool WholeTextDelete::Restore() {
  if (!deleted_ || pane_->document()->isUndoAvailable()) return false;
  QObject* owner = pane_->document()->parent();
  const std::unique_ptr<QTextDocument> replaced(pane_->document());
  replaced->setParent(nullptr);  // so that the pane does not delete it as well
  QTextDocument* restored = deleted_.release();
  restored->setParent(owner);
  pane_->setDocument(restored);
  emit pane_->textChanged();
  return true;
}
