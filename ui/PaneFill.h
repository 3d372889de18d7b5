#pragma once
// A long text into the text pane without a long stall of the GUI thread. setPlainText of
// 100 MB holds the GUI thread for some 6 s; appending half a megabyte at a time to the
// shown document takes about as long in all, in steps of a few tens of milliseconds.

#include <QSignalBlocker>
#include <QString>
#include <memory>

class QObject;
class QPlainTextEdit;
class QTextDocument;

// A fresh document takes the pane's place at once and is filled a slice each Step. Unless
// Keep() is called, the pane gets its old document back, text and all, when this ends. The
// pane's signals are quiet until the last slice goes in, so its listeners hear of one change.
class PaneFill {
 public:
  PaneFill(QPlainTextEdit* pane, QString text);
  ~PaneFill();
  PaneFill(const PaneFill&) = delete;
  PaneFill& operator=(const PaneFill&) = delete;

  // Appends the next slice; true when the whole text is in.
  bool Step();
  double Share() const { return text_.isEmpty() ? 1.0 : double(filled_) / double(text_.size()); }
  // The new text stays, and the old document goes.
  void Keep();

 private:
  QPlainTextEdit* pane_;
  QString text_;
  qsizetype filled_ = 0;
  QSignalBlocker quiet_;
  QObject* owner_;  // of the pane's documents
  std::unique_ptr<QTextDocument> old_;
  std::unique_ptr<QTextDocument> fresh_;
};
