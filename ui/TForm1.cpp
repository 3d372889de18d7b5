#include "TForm1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextDocument>

#include "ErrorBox.h"
#include "FileDropFilter.h"
#include "IntroText.h"
#include "PaneText.h"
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

QString DocumentLines(const QTextDocument& document) { return PaneLines(document.toRawText()); }

// The file the user named in OpenDialog1: the name as typed when such a file exists, else
// with "txt" added when it has no suffix. The dialog's own default suffix would load
// "notes.txt" even when "notes" exists.
QString WithDefaultSuffix(const QString& typed) {
  const QFileInfo file(typed);
  if (file.exists() || file.isSymLink() || !file.suffix().isEmpty()) return typed;
  return typed + QStringLiteral(".txt");
}

// The phrase of a list line "phrase (count)".
QString PhraseOfLine(const QString& line) { return line.left(line.lastIndexOf(u" (")); }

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
  AddListActions();

  // A file dropped anywhere on the window loads, also on the two text fields.
  fileDrops_ = new FileDropFilter(this);
  for (QWidget* widget :
       {static_cast<QWidget*>(this), ui_->Memo1->viewport(), static_cast<QWidget*>(ui_->DelimsEdt)}) {
    fileDrops_->Watch(widget);
  }

  sortByItems_ = new QButtonGroup(this);
  sortByItems_->addButton(ui_->SortByGrpAlpha, 0);
  sortByItems_->addButton(ui_->SortByGrpDescending, 1);

  OpenDialog1 = new QFileDialog(this, QStringLiteral("Select text file to scan"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setNameFilters({QStringLiteral(" Text (*.txt)"), AllFilesFilter});
  // The name field's completion list stays open when Enter closes the dialog, and would
  // swallow the next click in the window.
  connect(OpenDialog1, &QDialog::finished, this, [this] {
    for (QCompleter* completer : OpenDialog1->findChildren<QCompleter*>()) completer->popup()->hide();
  });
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

  QListView* list = ui_->ListBox1;
  wire(list, &QListView::doubleClicked, [this, list] { ListBox1DblClick(list->currentIndex()); });
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), list, nullptr, nullptr, Qt::WidgetShortcut);
    wire(enter, &QShortcut::activated, [this, list] { ListBox1DblClick(list->currentIndex()); });
  }
  for (QWidget* widget : {static_cast<QWidget*>(list), static_cast<QWidget*>(ui_->Memo1)}) {
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), widget, nullptr, nullptr, Qt::WidgetShortcut);
    auto* previous =
        new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), widget, nullptr, nullptr, Qt::WidgetShortcut);
    wire(next, &QShortcut::activated, [this] { FindPhraseAgain(SearchDirection::Forward); });
    wire(previous, &QShortcut::activated, [this] { FindPhraseAgain(SearchDirection::Backward); });
  }
  wire(copyLine_, &QAction::triggered, [this] { CopyLine(); });
  wire(copyAll_, &QAction::triggered, [this] { CopyAll(); });
  // Queued, so that the drag has ended before a failed load opens the error box.
  connect(
      fileDrops_, &FileDropFilter::FileDropped, this,
      [this](const QString& path) { RunHandler([&] { FileDrop(path); }); }, Qt::QueuedConnection);
}

void TForm1::ShowPhraseList(const QObject* Sender) {
  if (!counter_.CountsCurrent) {
    const WaitCursor wait;
    const QByteArray text = DocumentLines(*ui_->Memo1->document()).toUtf8();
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
  const QString path = WithDefaultSuffix(OpenDialog1->selectedFiles().constFirst());
  OpenDialog1->selectFile(path);  // the dialog opens with the file loaded last
  LoadFile(path);
}

// The file is read before anything changes, so a failed load leaves the text, the list and
// the counts as they were. The whole text goes into Memo1 at once, not line by line: its
// change events only mark the counts stale.
void TForm1::LoadFile(const QString& path) {
  const WaitCursor wait;
  const QString text = ReadTextFile(path);
  ui_->Memo1->setPlainText(text);
  listItems_->SetLines({});
  counter_.CountsCurrent = false;
}

void TForm1::Memo1Change() { counter_.CountsCurrent = false; }

void TForm1::DelimsEdtChange() { counter_.DelimsChanged = true; }

// On Linux "*.*" would hide the names without a dot; "All files (*.*)" is meant to list every file.
void TForm1::OpenDialog1FilterSelected() {
  if (OpenDialog1->selectedNameFilter() != AllFilesFilter) return;
  if (auto* files = OpenDialog1->findChild<QFileSystemModel*>()) files->setNameFilters({QStringLiteral("*")});
}

void TForm1::AddListActions() {
  copyLine_ = new QAction(QStringLiteral("Copy"), ui_->ListBox1);
  copyLine_->setShortcut(QKeySequence::Copy);
  copyLine_->setShortcutContext(Qt::WidgetShortcut);
  copyAll_ = new QAction(QStringLiteral("Copy all"), ui_->ListBox1);
  ui_->ListBox1->addActions({copyLine_, copyAll_});
  ui_->ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::ListBox1DblClick(const QModelIndex& index) {
  if (!index.isValid()) return;
  foundPhrase_ = PhraseOfLine(index.data().toString());
  SelectOccurrence(SearchDirection::Forward);
}

void TForm1::FindPhraseAgain(SearchDirection direction) {
  if (foundPhrase_.isEmpty()) return;
  SelectOccurrence(direction);
}

// Searches with the delimiters of the count that made the list, so an occurrence is found
// exactly where it was counted. Forward goes on from the cursor or the selection; backward
// goes back from the start of the selection.
void TForm1::SelectOccurrence(SearchDirection direction) {
  QPlainTextEdit* memo = ui_->Memo1;
  const QString text = DocumentLines(*memo->document());
  const QByteArray utf8 = text.toUtf8();
  QTextCursor cursor = memo->textCursor();
  // Just past the start of a selected occurrence, so that overlapping ones ("a a" in "a a a")
  // are visited too.
  const int from = direction == SearchDirection::Backward ? cursor.selectionStart()
                   : cursor.hasSelection()                ? cursor.selectionStart() + 1
                                                          : cursor.position();
  const QByteArray phrase = foundPhrase_.toUtf8();
  const auto found = FindPhrase(View(utf8), View(phrase), counter_.Delimiters(),
                                static_cast<size_t>(text.left(from).toUtf8().size()), direction);
  if (!found) {
    cursor.clearSelection();
    memo->setTextCursor(cursor);
    QApplication::beep();
    return;
  }
  const auto utf16Length = [&](size_t start, size_t end) {
    return static_cast<int>(QString::fromUtf8(utf8.constData() + start, qsizetype(end - start)).size());
  };
  const int begin = utf16Length(0, found->begin);
  cursor.setPosition(begin);
  memo->setTextCursor(cursor);
  memo->ensureCursorVisible();  // first the start, then the end, so both ends come into view
  cursor.setPosition(begin + utf16Length(found->begin, found->end), QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  memo->ensureCursorVisible();
}

void TForm1::CopyLine() {
  const QModelIndex current = ui_->ListBox1->currentIndex();
  if (current.isValid()) QApplication::clipboard()->setText(current.data().toString());
}

void TForm1::CopyAll() { QApplication::clipboard()->setText(listItems_->AllLines()); }

// A dropped file loads as if chosen in OpenDialog1, which then remembers it.
void TForm1::FileDrop(const QString& path) {
  OpenDialog1->selectFile(path);
  LoadFile(path);
}
