/*
 * Lets the user edit a word list as plain text, one word a line. Edit fills the field, runs the
 * dialog modally and splits the text left in it into words again. The restore button only replaces
 * the text of the field, so the caller sees nothing of it before OK.
 */
#include "ui/CommonWordsDialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/CommonWords.h"

using namespace quorvane;

namespace {

QString OneALine(const std::vector<std::string>& words) {
  QStringList lines;
  for (const std::string& word : words) lines << QString::fromStdString(word);
  return lines.join(u'\n');
}

}  // namespace

CommonWordsDialog::CommonWordsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CommonWordsDlg"));
  setWindowTitle(QStringLiteral("Common words"));
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("CommonWordsMemo"));
  memo_->setTabChangesFocus(true);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  QPushButton* restore = buttons->addButton(QStringLiteral("Restore defaults"), QDialogButtonBox::ResetRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // ResetRole neither accepts nor rejects, so the dialog stays open and Cancel still drops the
  // restored words.
  connect(restore, &QPushButton::clicked, this,
          [this] { memo_->setPlainText(OneALine(SplitCommonWords(DefaultCommonWords))); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_);
  layout->addWidget(buttons);
  resize(320, 420);
}

std::optional<std::vector<std::string>> CommonWordsDialog::Edit(const std::vector<std::string>& words) {
  memo_->setPlainText(OneALine(words));
  memo_->setFocus();
  // exec() blocks until the dialog closes; nullopt tells the caller to keep its list, which an
  // edited list could not.
  if (exec() != QDialog::Accepted) return std::nullopt;
  return SplitCommonWords(memo_->toPlainText().toStdString());
}
