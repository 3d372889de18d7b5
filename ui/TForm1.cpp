#include "ui/TForm1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <optional>
#include <vector>

#include "engine/CommonWords.h"
#include "engine/Delimiters.h"
#include "engine/IntroText.h"
#include "engine/ListFilter.h"
#include "engine/Parallel.h"
#include "engine/PhraseCounter.h"
#include "engine/PhraseSearch.h"
#include "engine/Summary.h"
#include "textfile/TextSource.h"
#include "ui/CommonWordsDialog.h"
#include "ui/ContextWindow.h"
#include "ui/ErrorBox.h"
#include "ui/FileDialogSetup.h"
#include "ui/FileDropFilter.h"
#include "ui/GroupedNumber.h"
#include "ui/GrowingPanel.h"
#include "ui/ListFile.h"
#include "ui/LongLines.h"
#include "ui/LongWork.h"
#include "ui/MemoryCheck.h"
#include "ui/OccurrenceStepper.h"
#include "ui/PaneText.h"
#include "ui/PhraseLineDelegate.h"
#include "ui/SummaryListModel.h"
#include "ui/Utf8.h"
#include "ui/WholeTextDelete.h"
#include "ui_U_Quorvane.h"

using namespace quorvane;

namespace {

// The application-wide wait cursor for as long as it lives, also when a count throws.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Where the window opens: at 227, 183, or moved in just enough to lie wholly within the
// screen's available area, as on a small or scaled screen. `outer` includes the frame.
QPoint OpeningPlace(const QRect& available, const QSize& outer) {
  const auto inside = [](int wanted, int first, int last, int length) {
    return std::max(first, std::min(wanted, last + 1 - length));
  };
  return {inside(227, available.left(), available.right(), outer.width()),
          inside(183, available.top(), available.bottom(), outer.height())};
}

// The frame is not known before the window shows; this is the one around the design's
// 982 × 491 client area, 998 × 529 outside.
constexpr QSize DesignFrame(16, 38);

// The file the user named in OpenDialog1: the name as typed when such a file exists, else
// with "txt" added when it has no suffix. The dialog's own default suffix would load
// "notes.txt" even when "notes" exists.
QString WithDefaultSuffix(const QString& typed) {
  const QFileInfo file(typed);
  if (file.exists() || file.isSymLink() || !file.suffix().isEmpty()) return typed;
  return typed + QStringLiteral(".txt");
}

// The name field's completion list stays open when Enter closes the dialog, and would
// swallow the next click in the window.
void HideCompletionOnClose(QFileDialog* dialog) {
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) completer->popup()->hide();
  });
}

// The suffix of a name filter's first pattern: "csv" for "CSV (*.csv)", none for "(*.*)" or "(*)".
QString SuffixOfFilter(const QString& filter) {
  const qsizetype pattern = filter.indexOf(u"*.");
  if (pattern < 0) return {};
  const QString suffix = filter.mid(pattern + 2).section(u')', 0, 0).section(u' ', 0, 0);
  return suffix == u"*" ? QString() : suffix;
}

// A save dialog with `filters`, the first one chosen; a name typed without a suffix gets the
// chosen filter's.
QFileDialog* NewSaveDialog(QWidget* parent, const QString& name, const QString& title,
                           const QStringList& filters) {
  auto* dialog = new QFileDialog(parent, title);
  dialog->setObjectName(name);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  SetUpFileDialog(dialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(filters);
  dialog->setDefaultSuffix(SuffixOfFilter(filters.constFirst()));
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                   [dialog](const QString& filter) { dialog->setDefaultSuffix(SuffixOfFilter(filter)); });
  HideCompletionOnClose(dialog);
  return dialog;
}

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// The part of the progress bar that reading takes: the pane's text in a count, the file in a load.
constexpr double ReadShare = 0.1;

// The memory a load takes, for each byte of the file: the bytes read, the decoded text, and
// the text pane's own copy with its layout, for prose.
constexpr uint64_t LoadBytesPerFileByte = 8;

// What the text pane takes to hold `text`: its own copy, and up to some 260 bytes a line.
uint64_t PaneMemory(const QString& text) {
  return sizeof(QChar) * uint64_t(text.size()) + 260 * (uint64_t(text.count(u'\n')) + 1);
}

// Asks before a close of the window loses an edited text. It watches the whole application,
// so that it hears of the close before long work does, which would cancel itself at once.
class CloseQuestion : public QObject {
 public:
  CloseQuestion(QWidget* window, std::function<bool()> mayClose)
      : QObject(window), window_(window), mayClose_(std::move(mayClose)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close || agreed_) return false;
    agreed_ = mayClose_();  // a close that long work holds back comes again once the work ends
    if (agreed_) return false;
    event->ignore();
    return true;
  }

 private:
  QWidget* window_;
  std::function<bool()> mayClose_;
  bool agreed_ = false;
};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()), counter_(std::make_unique<PhraseCounter>()) {
  ui_->setupUi(this);
  FormCreate();
  WireHandlers();
}

// Memo1 still asks for repaints while the widgets are taken down, after this window's own part is gone.
TForm1::~TForm1() { ui_->Memo1->disconnect(this); }

// What the form description cannot hold.
void TForm1::FormCreate() {
  move(OpeningPlace(screen()->availableGeometry(), size() + DesignFrame));
  QIcon icon;
  for (const char* pixels : {"48x48", "256x256"}) {
    icon.addFile(QStringLiteral(":/icons/%1/org.quorvane.Quorvane.png").arg(QLatin1String(pixels)));
  }
  setWindowIcon(icon);
  ui_->Memo1->setPlainText(QString::fromUtf8(IntroText.data(), qsizetype(IntroText.size())));
  // Before the handlers are wired, so the start text marks no change of the delimiters.
  ui_->DelimsEdt->setText(
      QString::fromUtf8(DefaultDelimiterText.data(), qsizetype(DefaultDelimiterText.size())));
  ui_->Memo1->setFocus();

  listItems_ = new SummaryListModel(this);
  ui_->ListBox1->setModel(listItems_);
  ui_->ListBox1->setItemDelegate(new PhraseLineDelegate(ui_->ListBox1));
  ui_->ListBox1->setTextElideMode(Qt::ElideMiddle);
  AddListActions();
  LayOutForGrowth();

  // A file dropped anywhere on the window loads, also on the two text fields.
  fileDrops_ = new FileDropFilter(this);
  for (QWidget* widget :
       {static_cast<QWidget*>(this), ui_->Memo1->viewport(), static_cast<QWidget*>(ui_->DelimsEdt)}) {
    fileDrops_->Watch(widget);
  }

  sortByItems_ = new QButtonGroup(this);
  sortByItems_->addButton(ui_->SortByGrpAlpha, 0);
  sortByItems_->addButton(ui_->SortByGrpDescending, 1);
  sortByItems_->addButton(ui_->SortByGrpAssociation, 2);

  OpenDialog1 = new QFileDialog(this, QStringLiteral("Select text file to scan"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  SetUpFileDialog(OpenDialog1);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setNameFilters(
      {QStringLiteral(
           "Texts and documents (*.txt *.text *.md *.docx *.odt *.epub *.html *.htm *.xhtml *.pdf *.gz "
           "*.bz2 *.xz *.zst)"),
       QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
  HideCompletionOnClose(OpenDialog1);
  AddSaveDialogs();
  CommonWordsDlg = new CommonWordsDialog(this);
  commonWords_ = SplitCommonWords(DefaultCommonWords);
  occurrenceStepper_ = std::make_unique<OccurrenceStepper>(ui_->Memo1, ui_->FoundLbl, *counter_);
  wholeTextDelete_ = new WholeTextDelete(ui_->Memo1);
  new CloseQuestion(this, [this] {
    return MayDiscardEdits(
        QStringLiteral("The text has been edited. Discard the edits and close the window?"));
  });
}

// At the first size every control keeps the place the form description gives it; beyond it,
// Memo1 and ListBox1 share the extra width and both take the extra height.
void TForm1::LayOutForGrowth() {
  layout()->activate();  // Panel1 takes its first size now, not when first shown
  setMinimumSize(size());
  growingPanel_ = new GrowingPanel(ui_->Panel1);
  using F = GrowingPanel::Follow;
  growingPanel_->Add(ui_->Memo1, F::GrowWithLeft | F::GrowDown);
  for (QWidget* middle : std::initializer_list<QWidget*>{
           ui_->SortByGrp, ui_->CheckBox1, ui_->MinCountSpn, ui_->Show2Btn, ui_->Show3Btn, ui_->Show4Btn,
           ui_->Show1Btn, ui_->LoadBtn, ui_->CommonWordsChk, ui_->CommonWordsBtn}) {
    growingPanel_->Add(middle, F::MoveRight);
  }
  growingPanel_->Add(ui_->ListBox1, F::MoveRight | F::GrowWithRight | F::GrowDown);
  for (QWidget* belowList :
       std::initializer_list<QWidget*>{ui_->ListFilterEdt, ui_->ListInfoLbl, ui_->FoundLbl}) {
    growingPanel_->Add(belowList, F::MoveRight | F::GrowWithRight | F::MoveDown);
  }
  growingPanel_->Add(ui_->Label1, F::MoveDown);
  growingPanel_->Add(ui_->DelimsEdt, F::MoveDown | F::GrowWithLeft);
}

void TForm1::AddSaveDialogs() {
  SaveDialog1 = NewSaveDialog(this, QStringLiteral("SaveDialog1"), QStringLiteral("Save list as"),
                              {QStringLiteral("CSV (*.csv)"), QStringLiteral("Tab-separated (*.tsv)"),
                               QStringLiteral("Text (*.txt)")});
  // Under the dialog's own fields; text files have no columns to add.
  SaveStatsChk =
      new QCheckBox(QStringLiteral("Add the per_million and score columns (CSV, TSV)"), SaveDialog1);
  SaveStatsChk->setObjectName(QStringLiteral("SaveStatsChk"));
  auto* grid = qobject_cast<QGridLayout*>(SaveDialog1->layout());
  if (grid == nullptr) throw std::logic_error("The save dialog has no grid layout");
  grid->addWidget(SaveStatsChk, grid->rowCount(), 0, 1, grid->columnCount());
  SaveTextDialog = NewSaveDialog(this, QStringLiteral("SaveTextDialog"), QStringLiteral("Save text as"),
                                 {QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*)")});
}

// Every handler runs through RunHandler, which shows what it throws in the error box.
void TForm1::WireHandlers() {
  const auto wire = [this](const auto* sender, auto signal, std::function<void()> handler) {
    connect(sender, signal, this, [handler = std::move(handler)] { RunHandler(handler); });
  };
  for (QPushButton* button : {ui_->Show1Btn, ui_->Show2Btn, ui_->Show3Btn, ui_->Show4Btn}) {
    wire(button, &QPushButton::clicked, [this, button] { ShowPhraseList(button); });
  }
  wire(ui_->LoadBtn, &QPushButton::clicked, [this] { LoadBtnClick(); });
  connect(ui_->CheckBox1, &QCheckBox::toggled, ui_->MinCountSpn, &QWidget::setEnabled);
  wire(ui_->Memo1, &QPlainTextEdit::textChanged, [this] { Memo1Change(); });
  wire(ui_->Memo1, &QPlainTextEdit::modificationChanged, [this] { Memo1ModificationChanged(); });
  WireSaveText();
  wire(ui_->DelimsEdt, &QLineEdit::textChanged, [this] { DelimsEdtChange(); });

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
    wire(next, &QShortcut::activated, [this] { occurrenceStepper_->Step(SearchDirection::Forward); });
    wire(previous, &QShortcut::activated, [this] { occurrenceStepper_->Step(SearchDirection::Backward); });
  }
  wire(copyLine_, &QAction::triggered, [this] { CopyLine(); });
  wire(copyAll_, &QAction::triggered, [this] { CopyAll(); });
  wire(saveList_, &QAction::triggered, [this] { SaveListClick(); });
  wire(showInContext_, &QAction::triggered, [this] { ShowInContextClick(); });
  wire(ui_->CommonWordsBtn, &QPushButton::clicked, [this] { CommonWordsBtnClick(); });
  // The highlights follow what is in view as the text pane scrolls, grows or wraps anew.
  wire(ui_->Memo1, &QPlainTextEdit::updateRequest, [this] { occurrenceStepper_->UpdateHighlights(); });
  wire(ui_->ListFilterEdt, &QLineEdit::textChanged, [this] { ListFilterEdtChange(); });
  WireListOptions();
  wire(listItems_, &QAbstractItemModel::modelReset, [this] { UpdateListActions(); });
  auto* open = new QShortcut(QKeySequence::Open, this, nullptr, nullptr, Qt::WindowShortcut);
  wire(open, &QShortcut::activated, [this] { LoadBtnClick(); });
  auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WindowShortcut);
  connect(find, &QShortcut::activated, ui_->ListFilterEdt, [this] {
    ui_->ListFilterEdt->setFocus(Qt::ShortcutFocusReason);
    ui_->ListFilterEdt->selectAll();
  });
  // Queued, so that the drag has ended before a failed load opens the error box.
  connect(
      fileDrops_, &FileDropFilter::FileDropped, this,
      [this](const QString& path) { RunHandler([&] { FileDrop(path); }); }, Qt::QueuedConnection);
}

void TForm1::WireSaveText() {
  saveText_ = new QAction(QStringLiteral("Save text as\u2026"), this);
  saveText_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  saveText_->setShortcutContext(Qt::WindowShortcut);
  addAction(saveText_);
  connect(saveText_, &QAction::triggered, this, [this] { RunHandler([this] { SaveTextClick(); }); });
  ui_->Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_->Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { RunHandler([&] { Memo1ContextMenu(at); }); });
}

// The order and the filters of the list: each change shows the list anew.
void TForm1::WireListOptions() {
  connect(sortByItems_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) RunHandler([this] { ListOptionChange(); });
  });
  for (QCheckBox* box : {ui_->CheckBox1, ui_->CommonWordsChk}) {
    connect(box, &QCheckBox::toggled, this, [this] { RunHandler([this] { ListOptionChange(); }); });
  }
  connect(ui_->MinCountSpn, &QSpinBox::valueChanged, this, [this] {
    if (ui_->CheckBox1->isChecked()) RunHandler([this] { ListOptionChange(); });
  });
}

void TForm1::ShowPhraseList(const QObject* Sender) {
  const int length = Sender == ui_->Show1Btn   ? 1
                     : Sender == ui_->Show2Btn ? 2
                     : Sender == ui_->Show3Btn ? 3
                     : Sender == ui_->Show4Btn ? 4
                                               : 0;
  if (!counter_->CountsCurrent) {
    const WaitCursor wait;
    std::optional<Listed> lines = CountPhrases(length);
    if (!lines) return;            // cancelled: the list and the tally it was made from stay
    occurrenceStepper_->Forget();  // they were found with the delimiters of the last count
    if (length > 0) {
      ShowSummary(counter_->TallyOf(length), std::move(*lines));
    } else {
      ClearList();
    }
    return;
  }
  if (length > 0) DisplaySummary(counter_->TallyOf(length));
}

// The count and the summary of the tally of `length` words (none for 0) run on worker
// threads, the reading of the pane's lines on the GUI thread in slices; nothing when the user
// cancelled. The count fills a counter of its own, which replaces the window's only once it
// has ended, so that a cancelled count leaves the tallies the list was made from.
std::optional<TForm1::Listed> TForm1::CountPhrases(int length) {
  LongWork work(this, QStringLiteral("Counting phrases\u2026"));
  PaneText pane(ui_->Memo1);
  work.SetProgress([&] { return pane.Share() * ReadShare; });
  if (!work.InSteps([&] { return pane.ReadStep(); })) return std::nullopt;

  const QByteArray delimiters = ui_->DelimsEdt->text().toUtf8();
  const ListChoice choice = CurrentListChoice();
  const std::vector<std::string> hidden = HiddenWords();
  CountControl control;
  work.SetProgress([&] {
    const uint64_t total = control.total;
    return ReadShare + (1 - ReadShare) * (total == 0 ? 0.0 : double(control.done) / double(total));
  });
  Listed lines;
  PhraseCounter next;
  next.SetThreads(counter_->Threads());
  next.DelimsChanged = true;  // the set as the field has it now, which the last count used unless it changed
  const bool ended = work.OnWorker(
      [&] {
        const QByteArray text = pane.TakeUtf8();
        RequireMemory(PhraseCounter::PeakMemory(size_t(text.size())), "Not enough memory to count this text");
        next.TallyPhrases(View(text), View(delimiters), &control);
        if (length == 0) return;
        const Tally& tally = next.TallyOf(length);
        tally.BuildOrder(choice.minCount > 1, &control);
        lines = BuildListed(tally, choice, hidden, next.WordsCounted());
      },
      [&] { control.cancel = true; });
  if (!ended) return std::nullopt;
  counter_->Swap(next);
  return lines;
}

// Reads the sort order and the filter as they are now; the list filter's text applies to the new list.
void TForm1::DisplaySummary(const Tally& tally) {
  ShowSummary(tally, BuildListed(tally, CurrentListChoice(), HiddenWords(), counter_->WordsCounted()));
}

// The lines of `tally` that `choice` lists, with the rates and scores their tooltips give;
// the scores computed once, for the order and the tooltips.
TForm1::Listed TForm1::BuildListed(const Tally& tally, const ListChoice& choice,
                                   const std::vector<std::string>& hidden, int64_t wordsCounted) const {
  Listed listed;
  listed.stats.words = wordsCounted;
  const bool byAssociation = choice.order == SortOrder::Association;
  if (byAssociation && tally.PhraseLength() == 2)
    listed.stats.scores = AssociationScoresOf(tally, choice.measure, choice.minCount);
  listed.byCountForAssociation = byAssociation && tally.PhraseLength() != 2;
  listed.lines = BuildSummary(
      tally, ListEntries(tally, choice, listed.stats.scores.value_or(std::vector<double>())), hidden);
  return listed;
}

// The lines of `tally`'s summary into the list; the list filter's text applies to them.
void TForm1::ShowSummary(const Tally& tally, Listed listed) {
  listItems_->SetLines(std::move(listed.lines), std::move(listed.stats));
  listedByCountForAssociation_ = listed.byCountForAssociation;
  listedTally_ = &tally;
  occurrenceStepper_->Forget();  // its label spoke of a line of the list before
  ApplyListFilter();
}

ListChoice TForm1::CurrentListChoice() const {
  static constexpr SortOrder ByItem[] = {SortOrder::Alpha, SortOrder::DescendingCount,
                                         SortOrder::Association};
  const int item = sortByItems_->checkedId();
  return {.order = item >= 0 && item < 3 ? ByItem[item] : SortOrder::Alpha,
          .minCount = ui_->CheckBox1->isChecked() ? ui_->MinCountSpn->value() : 1};
}

// The common words whose phrases the list hides, when the user hides them.
std::vector<std::string> TForm1::HiddenWords() const {
  return ui_->CommonWordsChk->isChecked() ? commonWords_ : std::vector<std::string>();
}

void TForm1::ClearList() {
  listItems_->SetLines({});
  listedTally_ = nullptr;
  UpdateListInfo();
}

void TForm1::ListFilterEdtChange() { ApplyListFilter(); }

// Narrows the list the last Show click made, with the delimiters of the count that made it.
void TForm1::ApplyListFilter() {
  if (listedTally_ != nullptr) {
    const QByteArray typed = ui_->ListFilterEdt->text().toUtf8();
    listItems_->ShowLines(
        FilterSummary(listItems_->Lines(), *listedTally_, View(typed), counter_->Delimiters()));
  }
  UpdateListInfo();
}

void TForm1::UpdateListInfo() {
  if (listedTally_ == nullptr) {
    ui_->ListInfoLbl->clear();
    return;
  }
  const size_t all = listItems_->Lines().size();
  const auto shown = static_cast<size_t>(listItems_->rowCount());
  const int length = listedTally_->PhraseLength();
  QString info = length == 1 ? QStringLiteral("Words: ") : QStringLiteral("%1-word phrases: ").arg(length);
  const QString counted = GroupedNumber(size_t(listedTally_->TotalCount()));
  info +=
      shown == all
          ? QStringLiteral("%1 of %2 counted").arg(GroupedNumber(all), counted)
          : QStringLiteral("%1 of %2 (%3 counted)").arg(GroupedNumber(shown), GroupedNumber(all), counted);
  info += QStringLiteral(" \u00b7 %1 words").arg(GroupedNumber(size_t(counter_->WordsCounted())));
  if (listedByCountForAssociation_)
    info += QStringLiteral(" (association orders 2-word phrases only: listed by count)");
  if (!counter_->CountsCurrent) info += StaleNote();
  ui_->ListInfoLbl->setText(info);
}

// Why the list no longer stands for the text and the delimiters as they are.
QString TForm1::StaleNote() const {
  return counter_->DelimsChanged
             ? QStringLiteral(" (the delimiters have changed: click a Show button to count again)")
             : QStringLiteral(" (the text has changed: click a Show button to count again)");
}

void TForm1::LoadBtnClick() {
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QString path = WithDefaultSuffix(OpenDialog1->selectedFiles().constFirst());
  OpenDialog1->selectFile(path);  // the dialog opens with the file loaded last
  LoadFile(path);
}

// The file is read and decoded on a worker thread before anything changes, so a failed or
// cancelled load leaves the text, the list and the counts as they were. The text then goes
// into Memo1 a slice at a time, with its change events quiet until the text is all in; its
// very long lines are broken at blanks first, on the worker, and the list's line says so.
void TForm1::LoadFile(const QString& path) {
  if (!MayDiscardEdits(QStringLiteral("The text has been edited. Discard the edits and load %1?")
                           .arg(QFileInfo(path).fileName())))
    return;
  const WaitCursor wait;
  const auto requireMemory = [&path](int64_t fileBytes) {
    RequireMemoryToLoad(LoadBytesPerFileByte * uint64_t(fileBytes), path);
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
  qsizetype lineEndsAdded = 0;
  const auto read = [&] {
    text = ReadTextFile(path, &reading);
    lineEndsAdded = BreakLongLines(text, LongLineCharacters);
    // Many short lines cost the pane more than their characters: check again, line by line.
    RequireMemoryToLoad(PaneMemory(text), path);
  };
  if (!work.OnWorker(read, [&] { reading.cancel = true; })) return;

  PaneText pane(ui_->Memo1);
  pane.Fill(std::move(text));
  work.SetProgress([&] { return ReadShare + (1 - ReadShare) * pane.Share(); });
  if (!work.InSteps([&] { return pane.FillStep(); })) return;
  pane.Keep();
  wholeTextDelete_->Forget();  // a load is not undone
  counter_->CountsCurrent = false;
  ClearList();
  // A new text starts the filter's Ctrl+Z history afresh, as it does the pane's: a long
  // session's keystrokes in the filter would otherwise pile up there for good.
  ui_->ListFilterEdt->setText(ui_->ListFilterEdt->text());
  loadedPath_ = path;
  ShowLoadedFileInTitle();
  if (lineEndsAdded > 0) {  // until the list's line next changes
    ui_->ListInfoLbl->setText(QStringLiteral("Lines over %1 characters broken at blanks for display "
                                             "(counts unchanged)")
                                  .arg(GroupedNumber(size_t(LongLineCharacters))));
  }
}

void TForm1::Memo1Change() {
  counter_->CountsCurrent = false;
  UpdateListInfo();
  occurrenceStepper_->Forget();
  if (ContextWnd) ContextWnd->MarkStale();
}

// The list was counted with the delimiters as they were, so the next Show click counts again.
void TForm1::DelimsEdtChange() {
  counter_->DelimsChanged = true;
  counter_->CountsCurrent = false;
  UpdateListInfo();
}

// A list counted from the text as it is takes the new order or filter at once, as a Show
// click would; a stale one waits for the next count.
void TForm1::ListOptionChange() {
  if (listedTally_ != nullptr && counter_->CountsCurrent) {
    DisplaySummary(*listedTally_);
  } else {
    UpdateListInfo();
  }
}

void TForm1::AddListActions() {
  copyLine_ = new QAction(QStringLiteral("Copy"), ui_->ListBox1);
  copyLine_->setShortcut(QKeySequence::Copy);
  copyLine_->setShortcutContext(Qt::WidgetShortcut);
  copyAll_ = new QAction(QStringLiteral("Copy all"), ui_->ListBox1);
  saveList_ = new QAction(QStringLiteral("Save list as…"), ui_->ListBox1);
  saveList_->setShortcut(QKeySequence::Save);
  saveList_->setShortcutContext(Qt::WidgetShortcut);
  showInContext_ = new QAction(QStringLiteral("Show in context…"), ui_->ListBox1);
  showInContext_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  showInContext_->setShortcutContext(Qt::WidgetShortcut);
  ui_->ListBox1->addActions({copyLine_, copyAll_, saveList_, showInContext_});
  ui_->ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  UpdateListActions();
}

// A list with no rows has nothing to copy, save or look up.
void TForm1::UpdateListActions() {
  const bool rows = listItems_->rowCount() > 0;
  for (QAction* action : {copyLine_, copyAll_, saveList_, showInContext_}) action->setEnabled(rows);
}

// The phrase of the list's row at `index`.
QString TForm1::PhraseOfRow(const QModelIndex& index) const {
  return ToQString(listItems_->Lines().Phrase(listItems_->LineOfRow(index.row())));
}

void TForm1::ListBox1DblClick(const QModelIndex& index) {
  if (!index.isValid()) return;
  occurrenceStepper_->LookFor(PhraseOfRow(index));
  occurrenceStepper_->Step(SearchDirection::Forward);
}

void TForm1::CopyLine() {
  const QModelIndex current = ui_->ListBox1->currentIndex();
  if (current.isValid()) QApplication::clipboard()->setText(current.data().toString());
}

void TForm1::CopyAll() { QApplication::clipboard()->setText(listItems_->AllLines()); }

void TForm1::SaveListClick() {
  OpenInSaveFolder(SaveDialog1, lastListFolder_);
  const QString base =
      loadedPath_.isEmpty() ? QStringLiteral("phrases") : QFileInfo(loadedPath_).completeBaseName();
  const int length = listedTally_ != nullptr ? listedTally_->PhraseLength() : 2;
  const QString list = length == 1 ? QStringLiteral("words") : QStringLiteral("%1-word-phrases").arg(length);
  SaveDialog1->selectFile(
      QStringLiteral("%1-%2.%3").arg(base, list, SuffixOfFilter(SaveDialog1->selectedNameFilter())));
  if (SaveDialog1->exec() != QDialog::Accepted) return;
  const QString path = SaveDialog1->selectedFiles().constFirst();
  SaveListFile(path, *listItems_, SaveStatsChk->isChecked());
  lastListFolder_ = QFileInfo(path).absolutePath();
}

// A save dialog opens in the folder of the last save, else in that of the file loaded.
void TForm1::OpenInSaveFolder(QFileDialog* dialog, const QString& lastSaveFolder) const {
  if (!lastSaveFolder.isEmpty()) {
    dialog->setDirectory(lastSaveFolder);
  } else if (!loadedPath_.isEmpty()) {
    dialog->setDirectory(QFileInfo(loadedPath_).absolutePath());
  }
}

// The pane's lines in UTF-8, each ended by LF. The text stays as it is, saved or not.
void TForm1::SaveTextClick() {
  OpenInSaveFolder(SaveTextDialog, lastTextFolder_);
  if (SaveTextDialog->exec() != QDialog::Accepted) return;
  const QString path = SaveTextDialog->selectedFiles().constFirst();
  QByteArray bytes = PaneText(ui_->Memo1).Lines().toUtf8();
  if (!bytes.isEmpty()) bytes += '\n';
  SaveFileWhole(path, View(bytes));
  lastTextFolder_ = QFileInfo(path).absolutePath();
  ui_->Memo1->document()->setModified(false);
}

// The pane's own menu, with "Save text as…" below its edits.
void TForm1::Memo1ContextMenu(const QPoint& at) {
  std::unique_ptr<QMenu> menu(ui_->Memo1->createStandardContextMenu(at));
  menu->addSeparator();
  menu->addAction(saveText_);
  menu->exec(ui_->Memo1->viewport()->mapToGlobal(at));
}

// Asks before a load or a close replaces a text that the user has edited; true when nothing
// edited is lost or the user lets it go.
bool TForm1::MayDiscardEdits(const QString& question) {
  return !ui_->Memo1->document()->isModified() || AskToDiscardEdits(this, question);
}

// The title names the file loaded, with Qt's mark once its text is edited.
void TForm1::ShowLoadedFileInTitle() {
  setWindowTitle(QStringLiteral("%1[*] \u2013 Quorvane").arg(QFileInfo(loadedPath_).fileName()));
  Memo1ModificationChanged();
}

void TForm1::Memo1ModificationChanged() {
  if (!loadedPath_.isEmpty()) setWindowModified(ui_->Memo1->document()->isModified());
}

// Read at the next Show click, like the sort order.
void TForm1::CommonWordsBtnClick() {
  if (const auto words = CommonWordsDlg->Edit(commonWords_)) commonWords_ = *words;
}

void TForm1::ShowInContextClick() {
  const QModelIndex current = ui_->ListBox1->currentIndex();
  if (!current.isValid()) return;
  const QString phrase = PhraseOfRow(current);
  occurrenceStepper_->LookFor(phrase);
  const std::vector<Occurrence>& occurrences = occurrenceStepper_->Occurrences();
  if (ContextWnd) ContextWnd->close();
  ContextWnd =
      new ContextWindow(phrase, PaneText(ui_->Memo1).Lines(), occurrences, counter_->Delimiters(), this);
  connect(ContextWnd, &ContextWindow::OccurrenceChosen, this,
          [this](int index) { RunHandler([&] { ContextWndChoose(index); }); });
  ContextWnd->show();
}

// The rows are current, so the window's occurrences are those of the text now.
void TForm1::ContextWndChoose(int index) {
  occurrenceStepper_->Select(ContextWnd->Phrase(), ContextWnd->Occurrences(), static_cast<size_t>(index));
}

void TForm1::OpenFile(const QString& path) {
  OpenDialog1->selectFile(QFileInfo(path).absoluteFilePath());
  LoadFile(path);
}

void TForm1::FileDrop(const QString& path) { OpenFile(path); }
