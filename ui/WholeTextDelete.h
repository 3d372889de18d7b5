#pragma once
// Deleting the whole of a long text without a frozen window. Select all + Delete (or
// Backspace) over a text of many megabytes would have the pane remove and lay out every line
// again, for seconds; the pane gets a fresh empty document instead, and Ctrl+Z, once the new
// document has no edit left to undo, gives the whole text back.

#include <QObject>
#include <memory>

class QPlainTextEdit;
class QTextDocument;

class WholeTextDelete : public QObject {
 public:
  // Watches the keys typed into `pane`.
  explicit WholeTextDelete(QPlainTextEdit* pane);
  ~WholeTextDelete() override;

  // A text shorter than this is deleted by the pane itself, undo steps and all.
  static constexpr int LongText = 1 << 20;

  // Drops the text kept for Ctrl+Z, as when a load replaces the pane's document.
  void Forget();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool DeleteAll();
  bool Restore();

  QPlainTextEdit* pane_;
  std::unique_ptr<QTextDocument> deleted_;  // the document deleted last, for Ctrl+Z
};
