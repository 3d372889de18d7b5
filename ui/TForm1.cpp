#include "TForm1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTextDocument>

#include "ErrorBox.h"
#include "IntroText.h"
#include "Summary.h"
#include "SummaryListModel.h"
#include "TextFileReader.h"
#include "ui_U_Quorvane.h"

namespace {

const QString AllFilesFilter = QStringLiteral("All files (*.*)");

// The application-wide wait cursor for as long as it lives, also when a count throws.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The document's own lines in UTF-8, separated by '\n': not the wrapped display lines, so the
// counts do not depend on the window's width. Raw text keeps the no-break spaces that
// toPlainText() would turn into blanks, which are delimiters.
QByteArray DocumentLines(const QTextDocument& document) {
  QString text = document.toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
  return text.toUtf8();
}

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  FormCreate();
  WireHandlers();
}

TForm1::~TForm1() = default;

// What the form description cannot hold.
void TForm1::FormCreate() {
  move(227, 183);
  ui_->Memo1->setPlainText(QString::fromUtf8(IntroText.data(), qsizetype(IntroText.size())));
  ui_->Memo1->setFocus();

  listItems_ = new SummaryListModel(this);
  ui_->ListBox1->setModel(listItems_);

  sortByItems_ = new QButtonGroup(this);
  sortByItems_->addButton(ui_->SortByGrpAlpha, 0);
  sortByItems_->addButton(ui_->SortByGrpDescending, 1);

  OpenDialog1 = new QFileDialog(this, QStringLiteral("Select text file to scan"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setNameFilters({QStringLiteral(" Text (*.txt)"), AllFilesFilter});
  OpenDialog1->setDefaultSuffix(QStringLiteral("txt"));
}

// Every handler runs through RunHandler, which shows what it throws in the error box.
void TForm1::WireHandlers() {
  const auto wire = [this](const auto* sender, auto signal, std::function<void()> handler) {
    connect(sender, signal, this, [handler = std::move(handler)] { RunHandler(handler); });
  };
  for (QPushButton* button : {ui_->Show2Btn, ui_->Show3Btn, ui_->Show4Btn}) {
    wire(button, &QPushButton::clicked, [this, button] { ShowPhraseList(button); });
  }
  wire(ui_->LoadBtn, &QPushButton::clicked, [this] { LoadBtnClick(); });
  wire(ui_->Memo1, &QPlainTextEdit::textChanged, [this] { Memo1Change(); });
  wire(ui_->DelimsEdt, &QLineEdit::textChanged, [this] { DelimsEdtChange(); });
  wire(OpenDialog1, &QFileDialog::filterSelected, [this] { OpenDialog1FilterSelected(); });
}

void TForm1::ShowPhraseList(const QObject* Sender) {
  if (!counter_.CountsCurrent) {
    const WaitCursor wait;
    const QByteArray text = DocumentLines(*ui_->Memo1->document());
    const QByteArray delimiters = ui_->DelimsEdt->text().toUtf8();
    counter_.TallyPhrases(View(text), View(delimiters));
  }
  if (Sender == ui_->Show2Btn) {
    DisplaySummary(counter_.Tally2());
  } else if (Sender == ui_->Show3Btn) {
    DisplaySummary(counter_.Tally3());
  } else if (Sender == ui_->Show4Btn) {
    DisplaySummary(counter_.Tally4());
  }
}

// Reads the sort order and the filter as they are now.
void TForm1::DisplaySummary(const Tally& tally) {
  const SortOrder order = sortByItems_->checkedId() == 1 ? SortOrder::DescendingCount : SortOrder::Alpha;
  listItems_->SetLines(BuildSummary(tally, order, ui_->CheckBox1->isChecked()));
}

void TForm1::LoadBtnClick() {
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  LoadFile(OpenDialog1->selectedFiles().constFirst());
}

// The whole text goes into Memo1 at once: one change event, which only marks the counts stale.
void TForm1::LoadFile(const QString& path) {
  ui_->Memo1->clear();
  listItems_->SetLines({});
  counter_.CountsCurrent = false;
  try {
    ui_->Memo1->setPlainText(ReadTextFile(path));
  } catch (const FileError& error) {
    ui_->Memo1->setPlainText(error.TextRead());
    throw;
  }
}

void TForm1::Memo1Change() { counter_.CountsCurrent = false; }

void TForm1::DelimsEdtChange() { counter_.DelimsChanged = true; }

// On Linux "*.*" would hide the names without a dot; "All files (*.*)" is meant to list every file.
void TForm1::OpenDialog1FilterSelected() {
  if (OpenDialog1->selectedNameFilter() != AllFilesFilter) return;
  OpenDialog1->findChild<QFileSystemModel*>()->setNameFilters({QStringLiteral("*")});
}
