// A long run of real use of the main window on the offscreen platform. Each round takes
// its steps in an order drawn from a fixed seed: load a file through OpenDialog1; click
// every Show button in both sort orders with CheckBox1 on and off (and now and then with
// common-word phrases hidden); find a listed phrase by a double-click and step with F3 and
// Shift+F3, following FoundLbl; type in ListFilterEdt and clear it; save the list through
// SaveDialog1 and read it back; edit the text; every tenth round, cancel a load or a count
// through ProgressDlg. Every step checks the window against the engine alone; at rounds 10,
// 100 and N the soak prints the memory, the heap and the threads of the process.
//
//   soak [--rounds N] [--sizes SMALL,MEDIUM,LARGE] [--seed S]
//
// --sizes gives the bytes of the three prose files (default 1000,1000000,10000000); the
// UTF-16 and Windows-1252 files are of the medium size. Exits 1 at the first failed check,
// and when, from round 100 to round N, the heap in use or the resident size (once the
// allocator has given its free pages back) grows by more than 5 %, or the threads left when
// idle change.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThreadPool>
#include <QtTest>

#include <malloc.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "ProseCorpus.h"
#include "UiTestSupport.h"
#include "WindowBenchSupport.h"
#include "app/ProcessSetup.h"
#include "engine/CommonWords.h"
#include "engine/Delimiters.h"
#include "engine/ListWriter.h"
#include "engine/PhraseCounter.h"
#include "engine/Summary.h"
#include "engine/internal/Lexicon.h"
#include "textfile/CountedText.h"
#include "ui/ErrorBox.h"
#include "ui/LongWork.h"
#include "ui/TForm1.h"

using namespace quorvane;
using namespace quorvane::internal;

namespace {

struct Options {
  int rounds = 1000;
  std::array<size_t, 3> proseBytes{1'000, 1'000'000, 10'000'000};
  uint64_t seed = 1;
};

// A check that failed, saying what the window did and what was expected.
class SoakFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void Check(bool ok, const std::string& what) {
  if (!ok) throw SoakFailure(what);
}

std::string Str(const QString& text) { return text.toStdString(); }

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A file the soak loads, and the text Memo1 must hold after the load; none for a name
// that does not exist.
struct SoakFile {
  std::string label;
  QString path;
  std::optional<QString> text;
};

// The characters of Windows-1252 that Latin-1 does not have, with their bytes there.
const std::map<char16_t, char> Cp1252Extras = {{u'€', '\x80'}, {u'’', '\x92'}, {u'œ', '\x9C'}};
const QString AccentedWords[] = {QStringLiteral("café"),  QStringLiteral("naïve"), QStringLiteral("Æsir"),
                                 QStringLiteral("über"),  QStringLiteral("cœur"),  QStringLiteral("€5"),
                                 QStringLiteral("don’t"), QStringLiteral("señor")};

// `prose` with an accented word after every ninth blank.
QString WithAccentedWords(const std::string& prose) {
  QString text;
  int blanks = 0;
  size_t accented = 0;
  for (const QChar c : FromUtf8(prose)) {
    text += c;
    if (c == u' ' && ++blanks % 9 == 0) text += AccentedWords[accented++ % std::size(AccentedWords)] + u' ';
  }
  return text;
}

QByteArray Cp1252(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    const bool latin1 = code < 0x80 || (code >= 0xA0 && code <= 0xFF);
    bytes += latin1 ? static_cast<char>(code) : Cp1252Extras.at(code);
  }
  return bytes;
}

QByteArray Utf16LittleEndian(const QString& text) {
  QByteArray bytes("\xFF\xFE");
  for (const QChar c : text) {
    bytes += static_cast<char>(c.unicode() & 0xFF);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  return bytes;
}

// What the text pane shows of a file's text: no line end after the last line.
QString PaneTextOf(QString text) {
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + Str(path));
  }
}

// The files of the soak, written into `folder`; the first is the small one, the third the large.
std::vector<SoakFile> WriteSoakFiles(const QDir& folder, const Options& options) {
  const ZipfWords words;
  std::vector<SoakFile> files;
  const auto add = [&](std::string label, const QString& name, const QByteArray& bytes, const QString& text) {
    const QString path = folder.filePath(name);
    WriteFile(path, bytes);
    files.push_back({std::move(label), path, PaneTextOf(text)});
  };
  const char* names[] = {"small.txt", "medium.txt", "large.txt"};
  for (size_t i = 0; i < 3; ++i) {
    const std::string prose = MakeProse(words, options.proseBytes[i], 11 + i);
    add(std::to_string(prose.size()) + " bytes of UTF-8", names[i], QByteArray::fromStdString(prose),
        FromUtf8(prose));
  }
  const QString utf16 = FromUtf8(MakeProse(words, options.proseBytes[1], 14));
  add("UTF-16", "utf16.txt", Utf16LittleEndian(utf16), utf16);
  const QString cp1252 = WithAccentedWords(MakeProse(words, options.proseBytes[1], 15));
  add("Windows-1252", "windows-1252.txt", Cp1252(cp1252), cp1252);
  files.push_back({"a missing name", folder.filePath("missing.txt"), std::nullopt});
  return files;
}

// A "VmRSS:" figure of /proc/self/status, in bytes.
long long ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  }
  throw std::runtime_error("no VmRSS in /proc/self/status");
}

long long HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// The names of the process's threads, as the kernel knows them.
QStringList ThreadNames() {
  QStringList names;
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
  }
  names.sort();
  return names;
}

int ThreadCount() { return static_cast<int>(ThreadNames().size()); }

// The memory of the process in one state of the window.
struct Memory {
  long long resident = 0;         // VmRSS
  long long residentTrimmed = 0;  // VmRSS once malloc_trim has given the allocator's free pages back
  long long heap = 0;             // in use, as malloc counts it

  static Memory Now() {
    Memory memory;
    memory.resident = ResidentBytes();
    memory.heap = HeapBytes();
    malloc_trim(0);
    memory.residentTrimmed = ResidentBytes();
    return memory;
  }
};

// The process at one checkpoint: the window at rest with the small text listed, and with
// the large text counted and listed.
struct Figures {
  int round = 0;
  double secondsPerRound = 0;
  Memory rest;
  Memory loaded;
  int threads = 0;          // all threads of the process
  QStringList idleThreads;  // their names once the thread pool's idle workers have ended
};

// The phrase of a list line "phrase (count)".
QString PhraseOfLine(const QString& line) { return line.left(line.lastIndexOf(u" (")); }

// `count` with its thousands grouped by commas, as the C locale shows counts.
std::string Grouped(size_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The numbers of the lines of `lines` whose phrase holds the words of `typed` as
// consecutive whole words, letter case aside; every line when `typed` holds no word. A
// phrase's words are joined by single blanks, so with a blank on either side of both, that
// is a plain search of the one in the other.
std::vector<size_t> LinesMatching(const SummaryLines& lines, const QString& typed,
                                  const QString& delimiterText) {
  const QByteArray typedUtf8 = typed.toUtf8();
  const DelimiterSet delimiters = RebuildDelimiters(View(delimiterText.toUtf8()));
  WordStream words(View(typedUtf8), delimiters);
  std::string needle;
  for (ScannedWord word; words.Next(word);) needle += ' ' + CaselessForm(word.word);
  needle += ' ';
  std::vector<size_t> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (needle.size() == 1 || (' ' + CaselessForm(lines.Phrase(i)) + ' ').find(needle) != std::string::npos) {
      kept.push_back(i);
    }
  }
  return kept;
}

// A list file as the window should write it: lines "phrase (count)" in CSV, TSV or as text.
QByteArray ListFileBytes(const QStringList& lines, const std::string& suffix) {
  QByteArray bytes = suffix == "csv"   ? "\xEF\xBB\xBFphrase,count\r\n"
                     : suffix == "tsv" ? "phrase\tcount\n"
                                       : "";
  for (const QString& line : lines) {
    const qsizetype open = line.lastIndexOf(u" (");
    QByteArray phrase = line.left(open).toUtf8();
    const QByteArray count = line.mid(open + 2).chopped(1).toUtf8();
    if (suffix == "csv") {
      if (phrase.contains(',') || phrase.contains('"') || phrase.contains('\r') || phrase.contains('\n')) {
        phrase = '"' + phrase.replace("\"", "\"\"") + '"';
      }
      bytes += phrase + ',' + count + "\r\n";
    } else if (suffix == "tsv") {
      phrase.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n");
      bytes += phrase + '\t' + count + '\n';
    } else {
      bytes += line.toUtf8() + '\n';
    }
  }
  return bytes;
}

// The engine's own count of a text, made afresh whenever the text differs from the last.
class EngineCount {
 public:
  const PhraseCounter& Of(const QString& paneLines, const QString& delimiterText) {
    if (!counter_ || paneLines != text_ || delimiterText != delimiters_) {
      counter_.reset();  // the old tallies go first, so two are never held at once
      counter_ = std::make_unique<PhraseCounter>();
      counter_->DelimsChanged = true;
      const QByteArray utf8 = paneLines.toUtf8();
      const QByteArray delimiters = delimiterText.toUtf8();
      counter_->TallyPhrases(View(utf8), View(delimiters));
      text_ = paneLines;
      delimiters_ = delimiterText;
    }
    return *counter_;
  }

 private:
  std::unique_ptr<PhraseCounter> counter_;
  QString text_;
  QString delimiters_;
};

// The window under soak and its rounds. Each step is one member function that drives the
// window through its controls and checks the outcome; a round runs them in random order.
class Soak {
 public:
  Soak(TForm1& form, const QDir& folder, std::vector<SoakFile> files, uint64_t seed)
      : form_(form), folder_(folder), files_(std::move(files)), random_(seed) {}

  void Round() {
    using Step = std::pair<const char*, void (Soak::*)()>;
    std::vector<Step> steps = {
        {"load a file", &Soak::LoadAFile},         {"show every list", &Soak::ShowEveryList},
        {"find and step", &Soak::FindAndStep},     {"edit the text", &Soak::EditText},
        {"filter the list", &Soak::FilterTheList}, {"save the list", &Soak::SaveTheList}};
    if (++rounds_ % 10 == 0) steps.push_back({"cancel a load or a count", &Soak::CancelWork});
    std::shuffle(steps.begin(), steps.end(), random_);
    for (const auto& [name, step] : steps) RunStep(name, [&] { (this->*step)(); });
    RunStep("list the current text", [&] { ShowAndCompare(ShowButtons()[Pick(3)]); });
  }

  // Brings the window to the two states measured at a checkpoint and measures them.
  Figures Measure() {
    const auto listFile = [this](const char* step, const SoakFile& file) {
      RunStep(step, [&] {
        Load(file);
        ShowAndCompare(ShowButtons()[0]);
      });
      Settle();
      // Qt's pixmap cache keeps what the file dialogs draw, more as they open again, until it
      // holds its limit (10 MB); emptied, it leaves what the program itself holds.
      QPixmapCache::clear();
    };
    Figures figures;
    listFile("checkpoint with the large text", files_[2]);
    figures.loaded = Memory::Now();
    listFile("checkpoint with the small text", files_[0]);
    figures.rest = Memory::Now();
    figures.threads = ThreadCount();
    // Qt's thread pool keeps a finished worker for a while in case more work comes; once
    // the pool lets them go (their threads end just after), what remains must be the same
    // at every checkpoint.
    QThreadPool::globalInstance()->waitForDone();
    if (!QTest::qWaitFor([] { return !ThreadNames().contains(QStringLiteral("Thread (pooled)")); }, 2000)) {
      throw SoakFailure("a worker thread of the pool did not end");
    }
    figures.idleThreads = ThreadNames();
    return figures;
  }

  const std::string& CurrentStep() const { return step_; }
  // The time spent in each kind of step, checks included.
  const std::map<std::string, double>& StepSeconds() const { return stepSeconds_; }
  // How often a cancel reached the work, and how often the work ended first.
  const std::map<std::string, int>& CancelOutcomes() const { return workEnded_; }

 private:
  template <class T>
  T* Control(const char* name) const {
    T* control = form_.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) throw SoakFailure(std::string("no control ") + name);
    return control;
  }
  QPlainTextEdit* Memo1() const { return Control<QPlainTextEdit>("Memo1"); }
  QListView* ListBox1() const { return Control<QListView>("ListBox1"); }
  std::array<QPushButton*, 3> ShowButtons() const {
    return {Control<QPushButton>("Show2Btn"), Control<QPushButton>("Show3Btn"),
            Control<QPushButton>("Show4Btn")};
  }
  QLineEdit* ListFilterEdt() const { return Control<QLineEdit>("ListFilterEdt"); }
  QString DelimiterText() const { return Control<QLineEdit>("DelimsEdt")->text(); }
  QString PaneText() const { return CountedLines(Memo1()->document()->toRawText()); }

  size_t Pick(size_t count) { return static_cast<size_t>(random_() % count); }

  // Lets the view lay out and paint what the last step changed.
  static void Settle() { QApplication::processEvents(); }

  // Runs one step; an error box must show exactly when the step expected one, with its text.
  void RunStep(const char* name, const std::function<void()>& step) {
    step_ = name;
    expectedBox_.reset();
    ShownBox box;
    stepSeconds_[name] += Seconds([&] { box = RunAndCloseMessageBox(step, true); });
    if (!expectedBox_) {
      Check(box.count == 0, "an error box \"" + Str(box.text) + "\"");
      return;
    }
    Check(box.count == 1, "the error box showed " + std::to_string(box.count) + " times, expected once");
    Check(box.text == expectedBox_->text,
          "the error box said \"" + Str(box.text) + "\", expected \"" + Str(expectedBox_->text) + "\"");
    Check(box.detail.contains(expectedBox_->detail),
          "the error box's detail \"" + Str(box.detail) + "\" does not name " + Str(expectedBox_->detail));
    Check(box.title == ErrorBoxTitle(QCoreApplication::applicationFilePath()) &&
              box.icon == QMessageBox::Critical,
          "the error box's title or icon");
  }

  void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  // Memo1 must hold `expected`; otherwise says where they part.
  void CheckText(const QString& expected, const std::string& what) {
    const QString text = Memo1()->toPlainText();
    if (text == expected) return;
    qsizetype at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
    throw SoakFailure(what + ": " + std::to_string(text.size()) + " characters, expected " +
                      std::to_string(expected.size()) + "; from character " + std::to_string(at) +
                      " it holds \"" + Str(text.mid(at, 40)) + "\", expected \"" + Str(expected.mid(at, 40)) +
                      "\"");
  }

  // Clicks LoadBtn and types the name of `file` into OpenDialog1.
  void ChooseFile(const SoakFile& file) {
    QPushButton* load = Control<QPushButton>("LoadBtn");
    Check(RunAndAnswerFileDialog(file.path, [&] { QTest::mouseClick(load, Qt::LeftButton); }),
          "OpenDialog1 did not take " + Str(file.path));
    Settle();
  }

  // Loads `file` through OpenDialog1.
  void Load(const SoakFile& file) {
    const QString textBefore = Memo1()->toPlainText();
    const bool countsBefore = form_.Counter().CountsCurrent;
    ChooseFile(file);
    if (!file.text) {
      expectedBox_ = {QStringLiteral("File not found."), file.path};
      CheckUnchanged(textBefore, countsBefore, "a failed load");
      return;
    }
    CheckLoaded(file);
  }

  // After a load of `file` that went through.
  void CheckLoaded(const SoakFile& file) {
    CheckText(*file.text, "Memo1 after loading " + file.label);
    Check(!form_.Counter().CountsCurrent, "the counts are current after a load");
    listed_ = {};
    listedLength_ = 0;
    CompareShownLines("the list after a load");
  }

  // After a step that must leave Memo1's text, the counts' state, the list and its info line
  // as they were.
  void CheckUnchanged(const QString& textBefore, bool countsBefore, const std::string& what) {
    CheckText(textBefore, "Memo1 after " + what);
    Check(form_.Counter().CountsCurrent == countsBefore, what + " changed whether the counts are current");
    CompareShownLines("the list after " + what);
  }

  void LoadAFile() { Load(files_[Pick(files_.size())]); }

  void ShowEveryList() {
    std::array<QRadioButton*, 2> orders{Control<QRadioButton>("SortByGrpAlpha"),
                                        Control<QRadioButton>("SortByGrpDescending")};
    std::shuffle(orders.begin(), orders.end(), random_);
    auto* onlyRepeated = Control<QCheckBox>("CheckBox1");
    if (Pick(4) == 0) Click(Control<QCheckBox>("CommonWordsChk"));
    for (QRadioButton* order : orders) {
      Click(order);
      Check(order->isChecked(), "a click did not choose the sort order");
      for (int filter = 0; filter < 2; ++filter) {
        Click(onlyRepeated);
        std::array<QPushButton*, 3> buttons = ShowButtons();
        std::shuffle(buttons.begin(), buttons.end(), random_);
        for (QPushButton* button : buttons) ShowAndCompare(button);
      }
    }
  }

  // Clicks `button` and compares the list with the engine's own count of Memo1's text,
  // summarised with the options the window shows.
  void ShowAndCompare(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
    CompareWithEngine(button);
  }

  // The list must be the engine's own count of Memo1's text, summarised with the options
  // the window shows, for the Show button `button`.
  void CompareWithEngine(QPushButton* button) {
    Check(form_.Counter().CountsCurrent, "the counts are not current after a Show click");
    const PhraseCounter& engine = engineCount_.Of(PaneText(), DelimiterText());
    const std::array<QPushButton*, 3> buttons = ShowButtons();
    listedLength_ = button == buttons[0] ? 2 : button == buttons[1] ? 3 : 4;
    const Tally& tally = listedLength_ == 2   ? engine.TallyOf(2)
                         : listedLength_ == 3 ? engine.TallyOf(3)
                                              : engine.TallyOf(4);
    listedWords_ = " \u00b7 " + Grouped(size_t(engine.WordsCounted())) + " words";
    listedCounted_ = Grouped(size_t(tally.TotalCount()));
    const SortOrder order = Control<QRadioButton>("SortByGrpDescending")->isChecked()
                                ? SortOrder::DescendingCount
                                : SortOrder::Alpha;
    static const std::vector<std::string> CommonWords = SplitCommonWords(DefaultCommonWords);
    const bool hideCommon = Control<QCheckBox>("CommonWordsChk")->isChecked();
    listed_ = BuildSummary(tally, order, Control<QCheckBox>("CheckBox1")->isChecked(),
                           hideCommon ? CommonWords : std::vector<std::string>{});
    CompareShownLines(Str(button->text().simplified()));
  }

  // The list must show the lines of the last Show click that the filter field keeps, and
  // ListInfoLbl must say so.
  void CompareShownLines(const std::string& what) {
    const std::vector<size_t> shown = LinesMatching(listed_, ListFilterEdt()->text(), DelimiterText());
    const QAbstractItemModel* model = ListBox1()->model();
    Check(static_cast<size_t>(model->rowCount()) == shown.size(),
          what + ": " + std::to_string(model->rowCount()) + " lines, the engine " +
              std::to_string(shown.size()));
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString line = model->index(row, 0).data().toString();
      const std::string expected = ShownLine(listed_, shown[static_cast<size_t>(row)]);
      if (QAnyStringView::equal(line, QUtf8StringView(expected))) continue;
      throw SoakFailure(what + ": line " + std::to_string(row + 1) + " is \"" + Str(line) +
                        "\", the engine's \"" + expected + "\"");
    }
    std::string info;
    if (listedLength_ != 0) {
      info = std::to_string(listedLength_) + "-word phrases: " + Grouped(shown.size());
      info += shown.size() != listed_.size()
                  ? " of " + Grouped(listed_.size()) + " (" + listedCounted_ + " counted)"
                  : " of " + listedCounted_ + " counted";
      info += listedWords_;
      if (!form_.Counter().CountsCurrent)
        info += " (the text has changed: click a Show button to count again)";
    }
    const QString label = Control<QLabel>("ListInfoLbl")->text();
    Check(label == QString::fromStdString(info),
          what + ": ListInfoLbl says \"" + Str(label) + "\", expected \"" + info + "\"");
  }

  // A list to work on: when it is empty, a Show click lists the phrases, single ones too.
  void EnsureList() {
    if (ListBox1()->model()->rowCount() > 0) return;
    ClearFilter();
    auto* onlyRepeated = Control<QCheckBox>("CheckBox1");
    if (onlyRepeated->isChecked()) Click(onlyRepeated);
    ShowAndCompare(ShowButtons()[Pick(3)]);
  }

  // A random line of the list, or nothing for a text of fewer words than a phrase.
  std::optional<QModelIndex> PickRow() {
    EnsureList();
    const int rows = ListBox1()->model()->rowCount();
    if (rows == 0) return std::nullopt;
    return ListBox1()->model()->index(static_cast<int>(Pick(static_cast<size_t>(rows))), 0);
  }

  // Types into the filter field some consecutive words of a listed phrase, in other letter
  // case or with a delimiter between them at random.
  void TypeFilter() {
    const std::optional<QModelIndex> row = PickRow();
    if (!row) return;
    const QStringList words = PhraseOfLine(row->data().toString()).split(u' ');
    const qsizetype first = static_cast<qsizetype>(Pick(static_cast<size_t>(words.size())));
    const qsizetype count = 1 + static_cast<qsizetype>(Pick(static_cast<size_t>(words.size() - first)));
    QString typed = words.mid(first, count).join(Pick(2) == 0 ? QStringLiteral(" ") : QStringLiteral(", "));
    if (Pick(2) == 0) typed = typed.toUpper();
    ClearFilter();
    TypeText(ListFilterEdt(), typed);
    Check(ListFilterEdt()->text() == typed, "ListFilterEdt does not hold what was typed");
    CompareShownLines("the list filtered by \"" + Str(typed) + "\"");
  }

  void ClearFilter() {
    QLineEdit* field = ListFilterEdt();
    if (field->text().isEmpty()) return;
    FocusOn(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    Check(field->text().isEmpty(), "ListFilterEdt is not empty after Ctrl+A and Backspace");
  }

  // Filters the list, lists again with the filter in place, and clears the filter.
  void FilterTheList() {
    TypeFilter();
    if (!ListFilterEdt()->text().isEmpty() && Pick(2) == 0) ShowAndCompare(ShowButtons()[listedLength_ - 2]);
    ClearFilter();
    CompareShownLines("the list after clearing the filter");
  }

  // Saves the list, filtered or whole, through SaveDialog1 in a random format, and reads
  // the file back.
  void SaveTheList() {
    if (Pick(2) == 0) TypeFilter();
    EnsureList();
    static const char* const Suffixes[] = {"csv", "tsv", "txt"};
    const std::string suffix = Suffixes[Pick(std::size(Suffixes))];
    const QString path =
        folder_.filePath(QStringLiteral("list-%1.%2").arg(++saves_).arg(QString::fromStdString(suffix)));
    QListView* list = ListBox1();
    FocusOn(list);
    Check(RunAndAnswerFileDialog(path, [&] { QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier); }),
          "SaveDialog1 did not take " + Str(path));
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly), "the list was not saved to " + Str(path));
    const QByteArray saved = file.readAll();
    file.remove();  // the folder stays as it was, so the dialogs list the same files each round
    QStringList lines;
    for (int row = 0; row < list->model()->rowCount(); ++row)
      lines << list->model()->index(row, 0).data().toString();
    const QByteArray expected = ListFileBytes(lines, suffix);
    if (saved == expected) {
      ClearFilter();
      return;
    }
    qsizetype at = 0;
    while (at < saved.size() && at < expected.size() && saved[at] == expected[at]) ++at;
    throw SoakFailure("the saved ." + suffix + " file holds " + std::to_string(saved.size()) +
                      " bytes, expected " + std::to_string(expected.size()) + "; from byte " +
                      std::to_string(at) + " \"" + saved.mid(at, 40).toStdString() + "\", expected \"" +
                      expected.mid(at, 40).toStdString() + "\"");
  }

  // A load of the large file, or a count of it, cancelled through ProgressDlg as soon as
  // it shows (here at once), by its Cancel button or by Esc. Work that ends before the
  // cancel reaches it must have done what it does uncancelled.
  void CancelWork() {
    const SoakFile& large = files_[2];
    const bool load = Pick(2) == 0;
    QPushButton* show = ShowButtons()[Pick(3)];
    QPlainTextEdit* memo = Memo1();
    if (!load) {
      if (memo->toPlainText() != *large.text) Load(large);
      QTextCursor cursor = memo->textCursor();
      cursor.movePosition(QTextCursor::End);
      memo->setTextCursor(cursor);
      FocusOn(memo);
      TypeText(memo, QStringLiteral(" end"));  // the counts are stale now
    }
    const QString textBefore = memo->toPlainText();
    const bool countsBefore = form_.Counter().CountsCurrent;

    bool cancelled = false;
    const bool byEscape = Pick(2) == 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = form_.findChild<QProgressDialog*>(QStringLiteral("ProgressDlg"));
      if (cancelled || dialog == nullptr || !dialog->isVisible()) return;
      cancelled = true;
      if (byEscape) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      } else {
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
      }
    });
    const int delay = std::exchange(LongWork::DialogDelayMs, 0);
    poll.start();
    if (load) {
      ChooseFile(large);
    } else {
      QTest::mouseClick(show, Qt::LeftButton);
    }
    poll.stop();
    LongWork::DialogDelayMs = delay;
    Settle();
    ++workEnded_[std::string(load ? "load " : "count ") + (cancelled ? "cancelled" : "ended first")];

    if (!cancelled) {
      if (load) {
        CheckLoaded(large);
      } else {
        CompareWithEngine(show);
      }
      return;
    }
    CheckUnchanged(textBefore, countsBefore, load ? "a cancelled load" : "a cancelled count");
    if (load) {
      Check(Control<QFileDialog>("OpenDialog1")->selectedFiles() == QStringList{large.path},
            "OpenDialog1 forgot the file of a cancelled load");
    } else {
      ShowAndCompare(show);  // counts again
    }
  }

  // Double-clicks a random line of the list, then steps forward with F3 and back as often
  // with Shift+F3, which must come back to the first occurrence found.
  void FindAndStep() {
    const std::optional<QModelIndex> index = PickRow();
    if (!index) return;
    QListView* list = ListBox1();
    const QString line = index->data().toString();
    const QString phrase = PhraseOfLine(line);
    list->scrollTo(*index);
    Settle();
    const QPoint at = list->visualRect(*index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    const QTextCursor first = Memo1()->textCursor();
    // An edit since the count may have removed the phrase; then nothing is selected.
    const bool current = form_.Counter().CountsCurrent;
    if (current) Check(first.hasSelection(), "a double-click on \"" + Str(line) + "\" found nothing");
    if (!first.hasSelection()) return;
    CheckOccurrence(phrase, first);
    auto [number, occurrences] = FoundNumber();
    if (current) {
      const QString count = line.mid(line.lastIndexOf(u" (") + 2).chopped(1);
      Check(occurrences == count.toLongLong(),
            "FoundLbl counts " + std::to_string(occurrences) + " occurrences of \"" + Str(line) + "\"");
    }

    const int steps = 1 + static_cast<int>(Pick(3));
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
      for (int step = 0; step < steps; ++step) {
        QWidget* target = Pick(2) == 0 ? static_cast<QWidget*>(list) : Memo1();
        FocusOn(target);
        QTest::keyClick(target, Qt::Key_F3, modifiers);
        CheckOccurrence(phrase, Memo1()->textCursor());
        number = modifiers == Qt::NoModifier ? number % occurrences + 1
                                             : (number + occurrences - 2) % occurrences + 1;
        Check(FoundNumber() == std::pair{number, occurrences},
              "FoundLbl after F3 or Shift+F3 says \"" + Str(Control<QLabel>("FoundLbl")->text()) +
                  "\", expected occurrence " + std::to_string(number));
      }
    }
    const QTextCursor last = Memo1()->textCursor();
    Check(last.selectionStart() == first.selectionStart() && last.selectionEnd() == first.selectionEnd(),
          "F3 and as many Shift+F3 did not come back to the first occurrence of \"" + Str(phrase) + "\"");
  }

  // The numbers of FoundLbl's "Occurrence 3 of 17".
  std::pair<long long, long long> FoundNumber() const {
    static const QRegularExpression Pattern(QStringLiteral("^Occurrence (\\d+) of (\\d+)$"));
    const QString text = Control<QLabel>("FoundLbl")->text();
    const QRegularExpressionMatch match = Pattern.match(text);
    Check(match.hasMatch(), "FoundLbl says \"" + Str(text) + "\"");
    const long long number = match.captured(1).toLongLong();
    const long long occurrences = match.captured(2).toLongLong();
    Check(number >= 1 && number <= occurrences, "FoundLbl says \"" + Str(text) + "\"");
    return {number, occurrences};
  }

  // The selection in Memo1 must be an occurrence of `phrase` as it was counted: the same
  // words, letter case aside, with no phrase break inside.
  void CheckOccurrence(const QString& phrase, const QTextCursor& selection) {
    const std::string what = "the selection after finding \"" + Str(phrase) + "\"";
    Check(selection.hasSelection(), what + " is empty");
    const QString text = PaneText();
    const QByteArray selected =
        text.mid(selection.selectionStart(), selection.selectionEnd() - selection.selectionStart()).toUtf8();
    const DelimiterSet delimiters = RebuildDelimiters(View(DelimiterText().toUtf8()));
    WordStream words(View(selected), delimiters);
    std::string joined;
    bool broken = false;
    for (ScannedWord word; words.Next(word);) {
      Check(!broken, what + " holds a phrase break: \"" + selected.toStdString() + "\"");
      if (!joined.empty()) joined += ' ';
      joined += word.word;
      broken = IsPhraseBreak(word.endChar);
    }
    Check(CaselessForm(joined) == CaselessForm(phrase.toStdString()),
          what + " is \"" + selected.toStdString() + "\"");
  }

  // Gives `widget` the keyboard focus. The offscreen platform has no window manager to
  // make the window active again after a dialog; a user would click on it.
  void FocusOn(QWidget* widget) {
    QWidget* window = widget->window();
    if (!window->isActiveWindow()) window->activateWindow();
    Check(QTest::qWaitForWindowActive(window), "the window did not become active");
    widget->setFocus();
    Check(widget->hasFocus(), "no keyboard focus on " + Str(widget->objectName()));
  }

  // Types `text` key by key, as a European keyboard would.
  static void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
      if (c == u'\n') {
        QTest::keyClick(widget, Qt::Key_Return);
      } else if (c.unicode() < 0x80) {
        QTest::keyClicks(widget, QString(c));
      } else {  // Qt's key code of a Latin-1 letter is its capital
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
      }
    }
  }

  // Types a few words at a random place in the text and takes back the last character.
  void EditText() {
    static const QString Typed[] = {QStringLiteral(" soak test words"), QStringLiteral(" Naïve café. Über"),
                                    QStringLiteral("\nOf the")};
    QPlainTextEdit* memo = Memo1();
    QString expected = memo->toPlainText();
    const int at = static_cast<int>(Pick(static_cast<size_t>(expected.size()) + 1));
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(at);
    memo->setTextCursor(cursor);
    FocusOn(memo);
    const QString typed = Typed[Pick(std::size(Typed))];
    TypeText(memo, typed);
    QTest::keyClick(memo, Qt::Key_Backspace);
    expected.insert(at, typed.chopped(1));
    CheckText(expected, "Memo1 after typing");
    Check(!form_.Counter().CountsCurrent, "the counts are current after an edit");
  }

  TForm1& form_;
  QDir folder_;  // where the files are, and the saved lists for a moment
  std::vector<SoakFile> files_;
  std::mt19937_64 random_;
  EngineCount engineCount_;
  SummaryLines listed_;        // the engine's lines for the last Show click, before the filter
  std::string listedCounted_;  // the sum of the counts of the listed tally, grouped
  std::string listedWords_;    // " · N words", as ListInfoLbl ends
  int listedLength_ = 0;  // the phrase length of the last Show click; 0 before the first and after a load
  int saves_ = 0;
  int rounds_ = 0;
  std::map<std::string, int> workEnded_;  // how the cancelled work ended, by kind
  std::string step_;
  struct ExpectedBox {
    QString text;
    QString detail;  // what the detail text must hold
  };
  std::optional<ExpectedBox> expectedBox_;  // the error box the running step expects
  std::map<std::string, double> stepSeconds_;
};

bool ParseOptions(const QStringList& arguments, Options& options) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (i + 1 == arguments.size()) return false;
    const QString& name = arguments[i];
    const QString& value = arguments[++i];
    bool ok = false;
    if (name == u"--rounds") {
      options.rounds = value.toInt(&ok);
      ok = ok && options.rounds > 0;
    } else if (name == u"--seed") {
      options.seed = value.toULongLong(&ok);
    } else if (name == u"--sizes") {
      const QStringList sizes = value.split(u',');
      ok = sizes.size() == 3;
      for (qsizetype s = 0; ok && s < 3; ++s) {
        options.proseBytes[s] = sizes[s].toULongLong(&ok);
        ok = ok && options.proseBytes[s] > 0;
      }
    }
    if (!ok) return false;
  }
  return true;
}

double Megabytes(long long bytes) { return static_cast<double>(bytes) / 1e6; }

void Print(const Figures& f) {
  std::printf("round %5d: %.3f s a round, %d threads, %d when idle\n", f.round, f.secondsPerRound, f.threads,
              static_cast<int>(f.idleThreads.size()));
  for (const auto& [state, memory] :
       {std::pair{"small text listed", f.rest}, std::pair{"large text listed", f.loaded}}) {
    std::printf("  %s: RSS %7.1f MB, %7.1f MB after malloc_trim; heap in use %7.1f MB\n", state,
                Megabytes(memory.resident), Megabytes(memory.residentTrimmed), Megabytes(memory.heap));
  }
  std::fflush(stdout);
}

// Memory at the last checkpoint against round 100, threads against the first checkpoint.
bool FiguresHold(const std::vector<Figures>& figures) {
  bool hold = true;
  const auto check = [&](bool ok, const char* what) {
    if (!ok) std::printf("FAILED: %s\n", what);
    hold = hold && ok;
  };
  for (const Figures& f : figures) {
    if (f.idleThreads == figures.front().idleThreads) continue;
    std::printf("idle threads at round %d: %s; at round %d: %s\n", figures.front().round,
                qPrintable(figures.front().idleThreads.join(u", ")), f.round,
                qPrintable(f.idleThreads.join(u", ")));
    check(false, "the idle threads changed");
  }
  const Figures& last = figures.back();
  const auto at100 =
      std::find_if(figures.begin(), figures.end(), [](const Figures& f) { return f.round == 100; });
  if (at100 == figures.end() || last.round == 100) {
    std::printf("memory bound not checked: it compares round N with round 100\n");
    return hold;
  }
  // The resident size as it is depends on which freed blocks the allocator still holds;
  // after malloc_trim it is what the process holds.
  const auto within = [&](long long now, long long then, const std::string& what) {
    check(now <= then * 105 / 100, (what + " grew by more than 5 %").c_str());
  };
  for (const auto& [state, memory, before] : {std::tuple{"small text", last.rest, at100->rest},
                                              std::tuple{"large text", last.loaded, at100->loaded}}) {
    within(memory.residentTrimmed, before.residentTrimmed,
           std::string("RSS after malloc_trim (") + state + ")");
    within(memory.heap, before.heap, std::string("heap in use (") + state + ")");
  }
  return hold;
}

}  // namespace

int main(int argc, char* argv[]) {
  ReturnLargeBlocksToTheSystem();  // as the program does
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());  // counts in ListInfoLbl grouped by commas
  Options options;
  if (!ParseOptions(QApplication::arguments(), options)) {
    std::fprintf(stderr, "usage: soak [--rounds N] [--sizes SMALL,MEDIUM,LARGE] [--seed S]\n");
    return 2;
  }
  const QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  std::vector<SoakFile> files = WriteSoakFiles(QDir(folder.path()), options);
  std::printf("soak: %d rounds, seed %llu, %u hardware threads; files:", options.rounds,
              static_cast<unsigned long long>(options.seed), std::thread::hardware_concurrency());
  for (const SoakFile& file : files) std::printf(" %s;", file.label.c_str());
  std::printf("\n");

  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowActive(&form)) {
    std::fprintf(stderr, "the window did not become active\n");
    return 1;
  }
  Soak soak(form, QDir(folder.path()), std::move(files), options.seed);
  std::vector<Figures> figures;
  int round = 0;
  try {
    auto start = std::chrono::steady_clock::now();
    int roundsTimed = 0;
    for (round = 1; round <= options.rounds; ++round) {
      soak.Round();
      ++roundsTimed;
      if (round == 10 || round == 100 || round == options.rounds) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        Figures f = soak.Measure();
        f.round = round;
        f.secondsPerRound = took.count() / roundsTimed;
        Print(f);
        figures.push_back(f);
        roundsTimed = 0;
        start = std::chrono::steady_clock::now();
      }
    }
  } catch (const SoakFailure& failure) {
    std::printf("FAILED in round %d, step \"%s\": %s\n", round, soak.CurrentStep().c_str(), failure.what());
    return 1;
  }
  std::printf("work to cancel:");
  for (const auto& [outcome, times] : soak.CancelOutcomes())
    std::printf(" %s %d times;", outcome.c_str(), times);
  std::printf("\n");
  std::printf("time by step:");
  for (const auto& [step, seconds] : soak.StepSeconds()) std::printf(" %s %.1f s;", step.c_str(), seconds);
  std::printf("\n");
  if (!FiguresHold(figures)) return 1;
  std::printf("soak passed\n");
  return 0;
}
