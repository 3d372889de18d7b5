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
#include <future>
#include <optional>
#include <vector>

#include "ErrorBox.h"
#include "FileDropFilter.h"
#include "IntroText.h"
#include "LongWork.h"
#include "MemoryCheck.h"
#include "PaneFill.h"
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

// `text` in UTF-8, converted a piece on each core: on one thread 10 MB take some 15 ms.
QByteArray ToUtf8(const QString& text) {
  constexpr qsizetype MinPiece = qsizetype(1) << 20;
  const qsizetype pieces = std::clamp<qsizetype>(text.size() / MinPiece, 1, HardwareThreads());
  std::vector<qsizetype> starts{0};
  for (qsizetype i = 1; i < pieces; ++i) {
    qsizetype at = text.size() * i / pieces;
    if (text.at(at).isLowSurrogate()) ++at;  // a pair stays whole
    starts.push_back(at);
  }
  starts.push_back(text.size());
  std::vector<std::future<QByteArray>> converted;
  for (qsizetype i = 1; i < pieces; ++i) {
    converted.push_back(std::async(std::launch::async, [&, i] {
      return QStringView(text).mid(starts[i], starts[i + 1] - starts[i]).toUtf8();
    }));
  }
  QByteArray utf8 = QStringView(text).first(starts[1]).toUtf8();
  for (auto& piece : converted) utf8 += piece.get();
  return utf8;
}

// The part of the progress bar that reading takes: the pane's text in a count, the file in a load.
constexpr double ReadShare = 0.1;

// The memory a load takes, for each byte of the file: the bytes read, the decoded text, and
// the text pane's own copy with its layout.
constexpr uint64_t LoadBytesPerFileByte = 8;

// Reads the pane's raw text (QTextDocument::toRawText) without holding the GUI thread for
// long. toRawText takes about 2 ns a character, a cursor's selected text (the same raw
// characters) about 7 but by the slice: a text of up to WholeAtOnce characters is read at
// once, a longer one a slice each step.
class PaneReader {
 public:
  explicit PaneReader(QTextDocument& document)
      : document_(document), cursor_(&document), length_(document.characterCount() - 1) {}

  // Reads the next slice; true when the whole text is read.
  bool Step() {
    constexpr int WholeAtOnce = 1 << 24;
    constexpr int SliceCharacters = 1 << 20;
    if (length_ <= WholeAtOnce) {
      raw_ = document_.toRawText();
      return true;
    }
    const int end = std::min(length_, cursor_.position() + SliceCharacters);
    cursor_.setPosition(end, QTextCursor::KeepAnchor);
    raw_ += cursor_.selectedText();
    cursor_.setPosition(end);
    return end == length_;
  }
  double Share() const { return length_ == 0 ? 1.0 : double(cursor_.position()) / length_; }
  QString Take() { return std::move(raw_); }

 private:
  const QTextDocument& document_;
  QTextCursor cursor_;
  int length_;  // without the end of the last line, which toRawText() leaves out too
  QString raw_;
};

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
  const Tally* tally = Sender == ui_->Show2Btn   ? &counter_.Tally2()
                       : Sender == ui_->Show3Btn ? &counter_.Tally3()
                       : Sender == ui_->Show4Btn ? &counter_.Tally4()
                                                 : nullptr;
  if (!counter_.CountsCurrent) {
    const WaitCursor wait;
    std::optional<SummaryLines> lines = CountPhrases(tally);
    if (!lines) {  // cancelled
      counter_.CountsCurrent = false;
      return;
    }
    if (tally != nullptr) listItems_->SetLines(std::move(*lines));
    return;
  }
  if (tally != nullptr) DisplaySummary(*tally);
}

// The count and the summary of `tally` run on worker threads, the reading of the pane's
// lines on the GUI thread in slices; nothing when the user cancelled.
std::optional<SummaryLines> TForm1::CountPhrases(const Tally* tally) {
  LongWork work(this, QStringLiteral("Counting phrases\u2026"));
  PaneReader pane(*ui_->Memo1->document());
  work.SetProgress([&] { return pane.Share() * ReadShare; });
  if (!work.InSteps([&] { return pane.Step(); })) return std::nullopt;

  const QByteArray delimiters = ui_->DelimsEdt->text().toUtf8();
  const SortOrder order = CurrentSortOrder();
  const bool onlyRepeated = ui_->CheckBox1->isChecked();
  CountControl control;
  work.SetProgress([&] {
    const uint64_t total = control.total;
    return ReadShare + (1 - ReadShare) * (total == 0 ? 0.0 : double(control.done) / double(total));
  });
  SummaryLines lines;
  const bool ended = work.OnWorker(
      [&] {
        const QByteArray text = ToUtf8(PaneLines(pane.Take()));
        RequireMemory(PhraseCounter::PeakMemory(size_t(text.size())), "Not enough memory to count this text");
        counter_.TallyPhrases(View(text), View(delimiters), &control);
        if (tally != nullptr) lines = BuildSummary(*tally, order, onlyRepeated);
      },
      [&] { control.cancel = true; });
  if (!ended) return std::nullopt;
  return lines;
}

// Reads the sort order and the filter as they are now.
void TForm1::DisplaySummary(const Tally& tally) {
  listItems_->SetLines(BuildSummary(tally, CurrentSortOrder(), ui_->CheckBox1->isChecked()));
}

SortOrder TForm1::CurrentSortOrder() const {
  return sortByItems_->checkedId() == 1 ? SortOrder::DescendingCount : SortOrder::Alpha;
}

void TForm1::LoadBtnClick() {
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QString path = WithDefaultSuffix(OpenDialog1->selectedFiles().constFirst());
  OpenDialog1->selectFile(path);  // the dialog opens with the file loaded last
  LoadFile(path);
}

// The file is read and decoded on a worker thread before anything changes, so a failed or
// cancelled load leaves the text, the list and the counts as they were. The text then goes
// into Memo1 a slice at a time, with its change events quiet until the text is all in.
void TForm1::LoadFile(const QString& path) {
  const WaitCursor wait;
  const auto requireMemory = [](int64_t fileBytes) {
    RequireMemory(LoadBytesPerFileByte * uint64_t(fileBytes), "Not enough memory to load this file");
  };
  const QFileInfo file(path);
  if (file.isFile()) requireMemory(file.size());  // before reading
  LongWork work(this, QStringLiteral("Loading %1\u2026").arg(file.fileName()));
  ReadControl reading;
  reading.beforeGrowing = requireMemory;  // a pipe or a device, whose size is not known
  work.SetProgress([&] {
    const int64_t size = reading.size;
    return size == 0 ? 0.0 : ReadShare * double(reading.bytesRead) / double(size);
  });
  QString text;
  if (!work.OnWorker([&] { text = ReadTextFile(path, &reading); }, [&] { reading.cancel = true; })) return;

  PaneFill fill(ui_->Memo1, std::move(text));
  work.SetProgress([&] { return ReadShare + (1 - ReadShare) * fill.Share(); });
  if (!work.InSteps([&] { return fill.Step(); })) return;
  fill.Keep();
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
