#pragma once
// The text pane's text: read for a count, filled on a load, and read as the lines the engine
// counts. A long text goes a slice at a time, so that the GUI thread never stalls for long:
// setPlainText of 100 MB holds it for some 6 s, while appending half a megabyte at a time to
// the shown document takes about as long in all, in steps of a few tens of milliseconds.

#include <QByteArray>
#include <QSignalBlocker>
#include <QString>
#include <QTextCursor>
#include <memory>
#include <optional>

class QObject;
class QPlainTextEdit;
class QTextDocument;

// An empty document for the pane, with the font, the wrapping and the margin of `model`.
std::unique_ptr<QTextDocument> NewDocumentLike(const QTextDocument& model);

class PaneText {
 public:
  explicit PaneText(QPlainTextEdit* pane);
  // A fill that was not kept gives the pane its old document back, text and all.
  ~PaneText();
  PaneText(const PaneText&) = delete;
  PaneText& operator=(const PaneText&) = delete;

  // The pane's lines as the engine counts them (CountedLines), read at once. Their positions
  // are the document's cursor positions.
  QString Lines() const;

  // Reads the next slice of the pane's raw text for a count; true when the whole text is read.
  bool ReadStep();
  // The text read, in UTF-8 as the engine counts it, made a piece on each core: on one
  // thread 10 MB take some 30 ms. Runs on any thread, once the reading has ended.
  QByteArray TakeUtf8();

  // Puts a fresh document in the pane's place at once, to be filled with `text`. The pane's
  // signals are quiet until Keep, so its listeners hear of one change, and of none when the
  // load is given up.
  void Fill(QString text);
  // Appends the next slice; true when the whole text is in.
  bool FillStep();
  // The new text stays, and the old document goes; the pane tells its listeners.
  void Keep();

  // The share of the reading or the filling done, 0 to 1.
  double Share() const;

 private:
  QPlainTextEdit* pane_;

  // Reading for a count.
  QTextCursor cursor_;
  int length_;  // without the end of the last line, which toRawText() leaves out too
  QString raw_;

  // Filling on a load.
  QString text_;
  qsizetype filled_ = 0;
  std::optional<QSignalBlocker> quiet_;
  QObject* owner_ = nullptr;  // of the pane's documents
  std::unique_ptr<QTextDocument> old_;
  std::unique_ptr<QTextDocument> fresh_;
};
