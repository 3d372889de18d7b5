#pragma once
// What every reader of documents builds on: a bound on what a document expands to, and the
// lines of its text as they are found.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <string_view>
#include <vector>

#include "documents/DocumentText.h"

namespace documents {

// "The document is damaged: `detail`.", the message of a container or XML that breaks its rules.
DocumentError Damaged(const QString& detail);

// The memory a reading holds for what it unpacked and extracted, refused as it grows past
// the most allowed; the reading's progress and cancelling.
class ExpansionBound {
 public:
  // `control` may be null; `inputBytes` are the document's, against which progress goes.
  ExpansionBound(ReadControl* control, uint64_t maxBytes, uint64_t inputBytes);

  // Before `bytes` more are held: throws DocumentError past the most allowed, whatever the
  // control's beforeGrowing throws, or ReadCancelled.
  void Grow(uint64_t bytes);
  // Grow(`bytes`), or by what is left of the most allowed when that is less but not nothing,
  // for a buffer that may turn out larger than it needs; returns the bytes it grew by.
  uint64_t GrowUpTo(uint64_t bytes);
  // Once `bytes` held are freed.
  void Shrink(uint64_t bytes) { held_ -= bytes; }
  // The share of the document's bytes read, 0 to 1; throws ReadCancelled when asked to stop.
  void Progress(double share);

 private:
  ReadControl* control_;
  uint64_t maxBytes_;
  uint64_t inputBytes_;
  uint64_t held_ = 0;
  uint64_t reported_ = 0;  // to beforeGrowing, which is called only every so often
};

// Lines of text as a document's reader finds them, kept as UTF-8 joined by '\n'.
class TextLines {
 public:
  explicit TextLines(ExpansionBound& bound) : bound_(bound) {}

  // Adds characters as they are, but a line end among them reads as a blank.
  void Add(QStringView text);
  void Add(std::string_view utf8);
  // Adds `count` copies of `c`.
  void AddRepeated(char c, uint64_t count);
  // Adds text whose runs of blanks, tabs and line ends read as one blank, with none at the
  // start or the end of a line, as web pages and OpenDocument flow their text.
  void AddFlowing(QStringView text);
  void AddFlowing(std::string_view utf8);

  // Ends the line, an empty one too.
  void EndLine();
  // Ends the line when it holds anything, as a block of a web page does.
  void EndBlock();
  // A paragraph is one line, an empty one too. Paragraphs inside it (a note, a text box) end
  // its line before them; after them it goes on, with a line of its own only if there is more.
  void BeginParagraph();
  void EndParagraph();

  // The text, without the empty lines at its end. DecodeTextFile reads it as it is.
  QByteArray Take();

 private:
  bool LineIsEmpty() const { return text_.size() == lineStart_; }
  void Append(std::string_view utf8);
  template <class Text>
  void Flow(const Text& text);

  ExpansionBound& bound_;
  QByteArray text_;
  qsizetype lineStart_ = 0;
  bool blankPending_ = false;
  uint64_t linesEnded_ = 0;
  std::vector<uint64_t> paragraphStarts_;  // linesEnded_ when each open paragraph began
};

}  // namespace documents
