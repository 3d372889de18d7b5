#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;

// The modal dialog CommonWordsDlg, where the user edits the common words, one a line.
class CommonWordsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CommonWordsDialog(QWidget* parent);

  // Shows `words` one a line for editing. After OK, the words then in the field, split on
  // blanks and line ends; after Cancel, nothing.
  std::optional<std::vector<std::string>> Edit(const std::vector<std::string>& words);

 private:
  QPlainTextEdit* memo_ = nullptr;
};
