// Loading text files through the window: OpenDialog1 driven as a user would, the error box.
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DocumentSamples.h"
#include "UiTestSupport.h"
#include "engine/Delimiters.h"
#include "engine/PhraseCounter.h"
#include "textfile/TextSource.h"
#include "ui/ErrorBox.h"
#include "ui/LongLines.h"
#include "ui/PaneText.h"
#include "ui/TForm1.h"

using namespace quorvane;

class LoadFileTest : public QObject, FormUnderTest {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> folder;  // a new one for each test

  // What stands at the path a failing load is given, besides plain files and folders.
  enum Setup { Nothing, DanglingLink, SilentPipe, StalledPipe };

  QString WriteFile(const QString& name, const QByteArray& bytes) const {
    return WriteTestFile(*folder, name, bytes);
  }

  // Clicks LoadBtn and, in the dialog it opens, types `path` and presses Enter, or cancels
  // when it is empty. Returns what the error box showed, if it opened.
  // `discard` answers the question before an edited text is replaced.
  ShownBox Load(const QString& path, bool discard = true) const {
    bool taken = false;
    const ShownBox box = RunAndCloseMessageBox(
        [&] {
          taken = RunAndAnswerFileDialog(
              path, [&] { QTest::mouseClick(Control<QPushButton>("LoadBtn"), Qt::LeftButton); });
        },
        discard);
    if (!taken) qFatal("the dialog did not open or did not take %s", qPrintable(path));
    return box;
  }

  // Drops `path` on the text pane, as a file manager would. Returns what the error box
  // showed, if it opened.
  ShownBox Drop(const QString& path, bool discard = true) const {
    return RunAndCloseMessageBox(
        [&] {
          if (!SendDrop(Memo1()->viewport(), {QUrl::fromLocalFile(path)})) qFatal("the drop was refused");
          QCoreApplication::processEvents();  // the load runs once the drop is over
        },
        discard);
  }

  // Saves the text through SaveTextDialog, reached by Ctrl+Shift+S, with `path` typed.
  void SaveText(const QString& path) const {
    form->activateWindow();  // a window shortcut: the window is active again after a dialog
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }))
      qFatal("the window is not active");
    if (!RunAndAnswerFileDialog(
            path, [&] { QTest::keyClick(Memo1(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier); }))
      qFatal("SaveTextDialog did not open or did not take %s", qPrintable(path));
  }

  void Show2() const { QTest::mouseClick(Control<QPushButton>("Show2Btn"), Qt::LeftButton); }

 private slots:
  void init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    QVERIFY(OpenForm());
  }
  void cleanup() {
    form.reset();
    folder.reset();
  }

  void cancellingChangesNothing() {
    Show2();
    const QString text = Memo1()->toPlainText();
    const QStringList lines = ListLines();
    QVERIFY(!Load({}).shown);
    QCOMPARE(Memo1()->toPlainText(), text);
    QCOMPARE(ListLines(), lines);
    QVERIFY(form->Counter().CountsCurrent);
  }

  // A load given up after its last slice went in, as a cancel that comes just then does.
  void aFillGivenUpAfterItsLastSliceLeavesTheCountsCurrent() {
    Show2();
    const QString text = Memo1()->toPlainText();
    const QStringList lines = ListLines();
    int changes = 0;
    connect(Memo1(), &QPlainTextEdit::textChanged, this, [&] { ++changes; });
    {
      PaneText pane(Memo1());
      pane.Fill(QStringLiteral("another text\nin two lines"));
      while (!pane.FillStep()) {
      }
    }
    QCOMPARE(changes, 0);
    QCOMPARE(Memo1()->toPlainText(), text);
    QCOMPARE(ListLines(), lines);
    QVERIFY(form->Counter().CountsCurrent);
  }

  void aLoadReplacesTheTextAndTheNextShowCountsIt() {
    const QString first = WriteFile("first.txt", "alpha beta\r\nalpha beta gamma\r\n");
    const QString second = WriteFile("second.txt", "one two\none two");
    Show2();
    bool waitCursorWhileLoading = false;
    const auto textChanged = connect(Memo1(), &QPlainTextEdit::textChanged, [&] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      waitCursorWhileLoading = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    });
    QVERIFY(!Load(first).shown);
    disconnect(textChanged);
    QVERIFY(waitCursorWhileLoading);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(Memo1()->toPlainText(), QString("alpha beta\nalpha beta gamma"));
    QVERIFY(ListLines().isEmpty());
    QVERIFY(!form->Counter().CountsCurrent);
    Show2();
    QCOMPARE(ListLines(), QStringList{"alpha beta (2)"});

    QVERIFY(!Load(second).shown);
    QCOMPARE(Memo1()->toPlainText(), QString("one two\none two"));
    Show2();
    QCOMPARE(ListLines(), QStringList{"one two (2)"});
    // The dialog opens with the file chosen last time.
    QCOMPARE(Control<QFileDialog>("OpenDialog1")->selectedFiles(), QStringList{second});
  }

  void aLoadIsCountedWithTheDelimitersOfTheField() {
    const QString path = WriteFile("stop.txt", "stop! go on. stop! go on.");
    QVERIFY(!Load(path).shown);
    Show2();
    QCOMPARE(ListLines(), (QStringList{"go on (2)", "stop! go (2)"}));

    Control<QLineEdit>("DelimsEdt")->setText(" . , !");  // counted again at the next Show click
    Show2();
    QCOMPARE(ListLines(), QStringList{"go on (2)"});
    QVERIFY(!Load(path).shown);
    Show2();
    QCOMPARE(ListLines(), QStringList{"go on (2)"});
  }

  void failedLoadsKeepTheTextAndShowTheFileError_data() {
    QTest::addColumn<QString>("name");  // inside the test folder, unless absolute
    QTest::addColumn<bool>("dropped");  // dropped on the window instead of typed in the dialog
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    const QString notFound = QString::fromLocal8Bit(strerror(ENOENT));
    const QString silent =
        QString("Nothing arrived for %1 seconds: no program seems to write to it.").arg(PipeWaitSeconds);
    QTest::newRow("missing file") << "missing.txt" << false << int(Nothing) << "File not found." << notFound;
    QTest::newRow("missing folder") << "no-such-folder/file.txt" << false << int(Nothing)
                                    << "Invalid filename." << notFound;
    // The dialog opens a folder instead of choosing it; a folder can still arrive by a drop.
    QTest::newRow("a folder") << "" << true << int(Nothing) << "I/O error 21."
                              << QString::fromLocal8Bit(strerror(EISDIR));
    QTest::newRow("a dangling link") << "dangling" << false << int(DanglingLink) << "File not found."
                                     << notFound;
    QTest::newRow("a pipe no program writes to")
        << "pipe" << false << int(SilentPipe) << "I/O error 110." << silent;
    QTest::newRow("a pipe whose writer stops halfway")
        << "pipe" << false << int(StalledPipe) << "I/O error 110." << silent;
    QTest::newRow("a read error") << "/proc/self/mem" << false << int(Nothing) << "I/O error 5."
                                  << QString::fromLocal8Bit(strerror(EIO));
  }
  void failedLoadsKeepTheTextAndShowTheFileError() {
    QFETCH(QString, name);
    QFETCH(bool, dropped);
    QFETCH(int, setup);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    const QString path = name.startsWith(u'/') ? name : folder->filePath(name);
    if (setup == DanglingLink) QVERIFY(QFile::link(folder->filePath("gone.txt"), path));
    if (setup == SilentPipe || setup == StalledPipe) QCOMPARE(mkfifo(QFile::encodeName(path), 0600), 0);
    std::promise<void> loadOver;
    std::thread writer;
    // The writer ends with the test, also when a check fails; a writer still waiting to open
    // the pipe gets a reader.
    const auto endWriter = qScopeGuard([&] {
      if (!writer.joinable()) return;
      const int readEnd = open(QFile::encodeName(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      loadOver.set_value();
      writer.join();
      if (readEnd >= 0) close(readEnd);
    });
    if (setup == StalledPipe) {
      writer = std::thread([&path, over = loadOver.get_future()] {
        const int fd = open(QFile::encodeName(path), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (write(fd, "first line\nsecond", 17) == 17) over.wait();  // open, and silent
        close(fd);
      });
    }

    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Memo1(), "alpha beta alpha beta");
    Show2();
    const QStringList lines = ListLines();
    QCOMPARE(lines, QStringList{"alpha beta (2)"});

    const ShownBox box = dropped ? Drop(path) : Load(path);
    QVERIFY(box.shown);
    QCOMPARE(box.questions,
             QStringList{QStringLiteral("The text has been edited. Discard the edits and load %1?")
                             .arg(QFileInfo(path).fileName())});
    QCOMPARE(box.text, message);
    QCOMPARE(box.detail, QFileInfo(path).absoluteFilePath() + u'\n' + reason);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(!box.overrideCursor);  // the wait cursor is gone before the box shows
    QCOMPARE(Memo1()->toPlainText(), QString("alpha beta alpha beta"));
    QCOMPARE(ListLines(), lines);
    QVERIFY(form->Counter().CountsCurrent);
    // The typing can still be undone.
    QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Memo1()->toPlainText() != "alpha beta alpha beta");
  }

  // A typed name that exists is the file loaded; "txt" is added only to a name without a
  // suffix that does not exist.
  void theTypedNameIsTheFileLoaded_data() {
    QTest::addColumn<QStringList>("present");  // files of the folder, each holding its own name
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("loaded");  // empty: none, the box says "File not found."
    QTest::newRow("typed name and suffixed one both there") << QStringList{"notes", "notes.txt"} << "notes"
                                                            << "notes";
    QTest::newRow("only the typed name there") << QStringList{"notes"} << "notes"
                                               << "notes";
    QTest::newRow("only the suffixed one there") << QStringList{"notes.txt"} << "notes"
                                                 << "notes.txt";
    QTest::newRow("typed with its suffix") << QStringList{"notes", "notes.txt"} << "notes.txt"
                                           << "notes.txt";
    QTest::newRow("another suffix gets no txt") << QStringList{"notes.md.txt"} << "notes.md"
                                                << "";
    QTest::newRow("neither there") << QStringList{} << "notes"
                                   << "";
  }
  void theTypedNameIsTheFileLoaded() {
    QFETCH(QStringList, present);
    QFETCH(QString, typed);
    QFETCH(QString, loaded);
    for (const QString& name : present) WriteFile(name, name.toUtf8());
    const ShownBox box = Load(folder->filePath(typed));
    if (loaded.isEmpty()) {
      QVERIFY(box.shown);
      QCOMPARE(box.text, QString("File not found."));
      QVERIFY2(box.detail.startsWith(folder->filePath(typed.contains(u'.') ? typed : typed + ".txt") + u'\n'),
               qPrintable(box.detail));
      return;
    }
    QVERIFY(!box.shown);
    QCOMPARE(Memo1()->toPlainText(), loaded);
    QCOMPARE(Control<QFileDialog>("OpenDialog1")->selectedFiles(), QStringList{folder->filePath(loaded)});
  }

  // Enter in the dialog's name field while its completion list shows: the list must close
  // with the dialog, or it takes the next click in the window.
  void theFirstClickAfterTheDialogReachesTheWindow() {
    WriteFile("notes.txt", "one two one two");
    WriteFile("notes-old.txt", "old");
    bool listShown = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      poll.stop();
      dialog->setDirectory(folder->path());
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      QTest::keyClicks(name, "notes.txt");
      listShown = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
      QTest::keyClick(name, Qt::Key_Return);
      if (dialog->isVisible()) dialog->reject();  // do not hang the test
    });
    poll.start();
    QTest::mouseClick(Control<QPushButton>("LoadBtn"), Qt::LeftButton);
    QVERIFY(listShown);
    QCOMPARE(Memo1()->toPlainText(), QString("one two one two"));

    // Through the window, as the platform delivers a click, so that an open popup would see it.
    auto* show2 = Control<QPushButton>("Show2Btn");
    QWindow* window = form->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {},
                      window->mapFromGlobal(show2->mapToGlobal(show2->rect().center())));
    QCOMPARE(ListLines(), QStringList{"one two (2)"});
  }

  // A load over an edited text asks first, in a window-modal box titled as the error box;
  // Cancel, the default and Esc, keeps the text, its list and its undo steps.
  void theQuestionBeforeEditsAreLost_data() {
    QTest::addColumn<QString>("before");  // what happens to the text before the load
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("answer");     // a QMessageBox button, or none for no question
    QTest::addColumn<bool>("document");  // the file loaded is a document, else a text file
    QTest::newRow("typed, Discard") << "type" << false << int(QMessageBox::Discard) << false;
    QTest::newRow("typed, Cancel") << "type" << false << int(QMessageBox::Cancel) << false;
    QTest::newRow("typed, Esc") << "type" << true << int(QMessageBox::Escape) << false;
    QTest::newRow("typed, dropped, Discard") << "type" << true << int(QMessageBox::Discard) << false;
    QTest::newRow("the introductory text") << "" << false << int(QMessageBox::NoButton) << false;
    QTest::newRow("a loaded file") << "load" << true << int(QMessageBox::NoButton) << false;
    QTest::newRow("typed, then saved") << "type and save" << false << int(QMessageBox::NoButton) << false;
    QTest::newRow("typed, a document, Discard") << "type" << false << int(QMessageBox::Discard) << true;
    QTest::newRow("typed, a document, Cancel") << "type" << true << int(QMessageBox::Cancel) << true;
  }
  void theQuestionBeforeEditsAreLost() {
    QFETCH(QString, before);
    QFETCH(bool, dropped);
    QFETCH(int, answer);
    QFETCH(bool, document);
    const QString name = document ? "next.docx" : "next.txt";
    const QString path =
        WriteFile(name, document ? QByteArray::fromStdString(DocxOf(DocxParagraphs({"one two one two"})))
                                 : "one two one two");
    if (before.startsWith("load")) QVERIFY(!Load(WriteFile("first.txt", "first text")).shown);
    if (before.startsWith("type")) {
      QTest::keyClick(Memo1(), Qt::Key_End, Qt::ControlModifier);
      QTest::keyClicks(Memo1(), " typed");
    }
    if (before.endsWith("save")) SaveText(folder->filePath("kept.txt"));
    Show2();
    const QString text = Memo1()->toPlainText();
    const QStringList lines = ListLines();

    struct Seen {
      bool shown = false;
      QString title, text;
      QMessageBox::StandardButtons buttons;
      QAbstractButton* defaultButton = nullptr;
      QAbstractButton* cancel = nullptr;
      Qt::WindowModality modality = Qt::NonModal;
    } seen;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* box = form->findChild<QMessageBox*>("DiscardBox");
      if (box == nullptr || !box->isVisible() || seen.shown) return;
      seen = {true,
              box->windowTitle(),
              box->text(),
              box->standardButtons(),
              box->defaultButton(),
              box->button(QMessageBox::Cancel),
              box->windowModality()};
      if (answer == QMessageBox::Escape) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        QTest::mouseClick(box->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
      }
    });
    poll.start();
    const ShownBox box = dropped ? Drop(path) : Load(path);
    poll.stop();
    QVERIFY(!box.shown);
    QCOMPARE(seen.shown, answer != QMessageBox::NoButton);
    const bool loaded = answer == QMessageBox::NoButton || answer == QMessageBox::Discard;
    QCOMPARE(Memo1()->toPlainText(), loaded ? QString("one two one two") : text);
    if (!seen.shown) return;
    QCOMPARE(seen.title, ErrorBoxTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(seen.text, QString("The text has been edited. Discard the edits and load %1?").arg(name));
    QCOMPARE(seen.buttons, QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(seen.defaultButton, seen.cancel);
    QCOMPARE(seen.modality, Qt::WindowModal);
    if (loaded) return;
    QCOMPARE(ListLines(), lines);
    QVERIFY(form->Counter().CountsCurrent);
    QTest::keyClick(Memo1(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Memo1()->toPlainText() != text);
  }

  // At start the title is the program's; after a load it names the file, with Qt's mark once
  // the text is edited, gone again when it is saved.
  void theTitleNamesTheLoadedFile() {
    QCOMPARE(form->windowTitle(), QString("Quorvane "));
    QTest::keyClicks(Memo1(), "x");
    QCOMPARE(form->windowTitle(), QString("Quorvane "));
    QVERIFY(!Load(WriteFile("notes.txt", "a b")).shown);
    QCOMPARE(form->windowTitle(), QString::fromUtf8("notes.txt[*] \u2013 Quorvane"));
    QVERIFY(!form->isWindowModified());
    QTest::keyClicks(Memo1(), "x");
    QVERIFY(form->isWindowModified());
    SaveText(folder->filePath("copy.txt"));
    QVERIFY(!form->isWindowModified());
  }

  // "Save text as…" writes the pane's lines in UTF-8 with LF; a failure names the file and
  // the reason and keeps the text, still edited.
  void saveTextAs_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");  // in the test folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("lines") << "caf\u00E9\tno\u00A0break\nsecond"
                           << "saved.txt"
                           << QByteArray(
                                  "caf\xC3\xA9\tno\xC2\xA0"
                                  "break\nsecond\n")
                           << QString();
    QTest::newRow("suffix added") << "a b"
                                  << "saved" << QByteArray("a b\n") << QString();
    QTest::newRow("empty") << ""
                           << "empty.txt" << QByteArray() << QString();
    QTest::newRow("missing folder") << "a b"
                                    << "no-such-folder/saved.txt" << QByteArray() << "Cannot save";
  }
  void saveTextAs() {
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    Memo1()->setFocus();
    QTest::keyClick(Memo1(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Memo1(), Qt::Key_Delete);
    for (const QString& line : typed.split(u'\n')) {
      if (line != typed.section(u'\n', 0, 0)) QTest::keyClick(Memo1(), Qt::Key_Return);
      QApplication::clipboard()->setText(line);  // typed characters such as a tab would move the focus
      QTest::keyClick(Memo1(), Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(Memo1()->document()->isModified(), true);
    const QString path = folder->filePath(name);
    const ShownBox box = RunAndCloseMessageBox([&] { SaveText(path); });
    QCOMPARE(Memo1()->toPlainText(), QString(typed).replace(u'\u00A0', u' '));
    if (!error.isEmpty()) {
      QVERIFY(box.shown);
      QVERIFY2(box.text.startsWith(error) && box.text.contains(QDir::toNativeSeparators(path)),
               qPrintable(box.text));
      QVERIFY(box.text.contains(QString::fromLocal8Bit(strerror(ENOENT))) ||
              box.text.contains("No such file"));
      QVERIFY(Memo1()->document()->isModified());
      return;
    }
    QVERIFY2(!box.shown, qPrintable(box.text));
    QFile saved(path.endsWith(".txt") ? path : path + ".txt");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    QVERIFY(!Memo1()->document()->isModified());
  }

  void filesAreDecodedAsTheirEncodingSays_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // 104 bytes of UTF-8 letters and one stray Windows-1252 apostrophe.
    QTest::newRow("mostly UTF-8")
        << QByteArray("Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65\n").repeated(13) + "l\x92homme"
        << QString("Café crème brûlée\n").repeated(13) + "l\u2019homme";
    const QString latin = QString("Caf\u00E9 cr\u00E8me\nbr\u00FBl\u00E9e");
    QByteArray little(reinterpret_cast<const char*>(latin.utf16()), latin.size() * 2);
    QTest::newRow("UTF-16 LE without a mark") << little << latin;
    QByteArray big = little;
    for (qsizetype i = 0; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
    QTest::newRow("UTF-16 BE without a mark") << big << latin;
    QTest::newRow("Windows-1252") << QByteArray("Caf\xE9 cr\xE8me \x93quoted\x94 \x80 5")
                                  << QString("Café crème \u201Cquoted\u201D \u20AC 5");
  }
  void filesAreDecodedAsTheirEncodingSays() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QVERIFY(!Load(WriteFile("encoded.txt", bytes)).shown);
    QCOMPARE(Memo1()->toPlainText(), text);
  }

  // A document loads as its text and counts as that text would; one that cannot be read
  // says why and leaves the text as it was.
  void documentsLoadAsTheirText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");     // loaded, or empty
    QTest::addColumn<QString>("message");  // in the error box, or empty
    const auto bytes = [](const std::string& document) { return QByteArray::fromStdString(document); };
    const std::string book = DocxOf(DocxParagraphs({"One two one two.", "Caf\u00e9 & cr\u00e8me"}));
    QTest::newRow(".docx") << "book.docx" << bytes(book) << "One two one two.\nCaf\u00e9 & cr\u00e8me"
                           << "";
    QTest::newRow(".zst named .txt") << "notes.txt"
                                     << bytes(Compressed("One two one two.\r\nthree", Compression::Zstd))
                                     << "One two one two.\nthree"
                                     << "";
    QTest::newRow("a damaged .docx") << "book.docx" << bytes(book.substr(0, book.size() / 2)) << ""
                                     << "The document is damaged: word/document.xml cannot be unpacked (ZIP "
                                        "decompression failed (-5)).";
    const std::string scan = PdfOf(".sp 1i\n\\D'l 2i 0'\n");
    QTest::newRow("a PDF without text") << "scan.pdf" << bytes(scan) << ""
                                        << "The PDF holds no text: its pages may be scanned images.";
    QTest::newRow("a PDF with a password")
        << "locked.pdf" << bytes(EncryptedPdfOf(PdfOf(GroffLines({"secret"})), "open-sesame")) << ""
        << "The PDF is protected by a password.";
  }
  void documentsLoadAsTheirText() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Memo1()->setPlainText("alpha beta alpha beta");
    Show2();
    const QStringList lines = ListLines();
    const ShownBox box = Load(WriteFile(name, bytes));
    QCOMPARE(box.shown, !message.isEmpty());
    QCOMPARE(box.text, message);
    QCOMPARE(box.detail, QString());
    if (box.shown) {
      QCOMPARE(Memo1()->toPlainText(), QString("alpha beta alpha beta"));
      QCOMPARE(ListLines(), lines);
      return;
    }
    QCOMPARE(Memo1()->toPlainText(), text);
    Show2();
    QCOMPARE(ListLines(), QStringList{"One two (2)"});  // the form met first
  }

  // Where a long line is broken: at the last blank before the limit, and never in a word or
  // beside a blank of another kind.
  void longLinesBreakAtBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("broken");
    QTest::newRow("the last blank before the limit") << "aaa bbb ccc ddd" << 8 << "aaa bbb\nccc ddd";
    QTest::newRow("lines of the limit stay") << "ab cd\nef gh" << 5 << "ab cd\nef gh";
    QTest::newRow("a paragraph separator ends a line too") << "ab cd\u2029ef gh" << 5 << "ab cd\u2029ef gh";
    QTest::newRow("a word longer than the limit stays whole")
        << "abcdefghijkl mn op" << 4 << "abcdefghijkl\nmn\nop";
    QTest::newRow("a run of blanks, at its last") << "ab   cd ef" << 4 << "ab  \ncd\nef";
    QTest::newRow("not beside a tab or a control character")
        << "ab \tcd\x01 ef gh" << 3 << "ab \tcd\x01 ef\ngh";
    QTest::newRow("a no-break space stays") << "ab\u00a0cd ef" << 3 << "ab\u00a0cd\nef";
    QTest::newRow("characters of two units")
        << "\U0001F600\U0001F600 \U0001F600\U0001F600" << 3 << "\U0001F600\U0001F600\n\U0001F600\U0001F600";
  }
  void longLinesBreakAtBlanks() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, broken);
    QString lines = text;
    QCOMPARE(BreakLongLines(lines, limit), broken.count(u'\n') - text.count(u'\n'));
    QCOMPARE(lines, broken);
  }

  // A loaded text with lines over the limit has them broken at blanks and says so; it counts
  // as quorvane-count counts the file, with the same delimiters, and each listed phrase is
  // found as often as it was counted.
  void longLinesAreBrokenAndCountAsTheFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<bool>("broken");
    const QByteArray prose = "The river ran. Under the old bridge, the river ran on; the old bridge stood. ";
    const QByteArray blanks =
        "a\tb c \t d\xc2\xa0"
        "e f\x01 g  h i\xe3\x80\x80j k \xf0\x9f\x98\x80 l " +
        QByteArray(40, 'x') + " m n ";
    const QString defaults =
        QString::fromUtf8(DefaultDelimiterText.data(), qsizetype(DefaultDelimiterText.size()));
    QTest::newRow("prose") << prose.repeated(20) + "\nshort line\n" + prose.repeated(5) << defaults << true;
    QTest::newRow("blanks of every kind") << blanks.repeated(10) << defaults << true;
    QTest::newRow("blanks of every kind, some named delimiters")
        << blanks.repeated(10) << defaults + " \t \u00a0 \u3000" << true;
    QTest::newRow("short lines") << QByteArray("The river ran.\nUnder the bridge\n") << defaults << false;
  }
  void longLinesAreBrokenAndCountAsTheFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, delimiters);
    QFETCH(bool, broken);
    const qsizetype limit = LongLineCharacters;
    const auto restore = qScopeGuard([limit] { LongLineCharacters = limit; });
    LongLineCharacters = 16;
    const QString path = WriteFile("long.txt", bytes);
    Control<QLineEdit>("DelimsEdt")->setText(delimiters);
    const ShownBox box = Drop(path);
    QVERIFY2(!box.shown, qPrintable(box.text));

    const QString file = ReadTextFile(path);
    const QString shown = PaneText(Memo1()).Lines();
    QCOMPARE(shown.size(), file.size());
    for (qsizetype i = 0; i < file.size(); ++i) {
      if (shown[i] != file[i]) QVERIFY2(file[i] == u' ' && shown[i] == u'\n', qPrintable(QString::number(i)));
    }
    QCOMPARE(shown.count(u'\n') > file.count(u'\n'), broken);
    QCOMPARE(Control<QLabel>("ListInfoLbl")->text().contains("broken at blanks"), broken);

    if (Control<QAbstractButton>("CheckBox1")->isChecked()) Click("CheckBox1");
    for (const auto& [button, words] :
         {std::pair{"Show1Btn", "1"}, {"Show3Btn", "3"}, {"Show4Btn", "4"}, {"Show2Btn", "2"}}) {
      QProcess count;
      count.start(QStringLiteral(QUORVANE_COUNT), {"-n", words, "--all", "--delimiters", delimiters, path});
      QVERIFY(count.waitForFinished(30000));
      QCOMPARE(count.exitCode(), 0);
      Click(button);
      QCOMPARE(ListLines(),
               QString::fromUtf8(count.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts));
    }
    auto* found = Control<QLabel>("FoundLbl");
    for (const QString& line : ListLines()) {
      ListBox1()->setCurrentIndex(ListBox1()->model()->index(int(ListLines().indexOf(line)), 0));
      ListBox1()->setFocus();
      QTest::keyClick(ListBox1(), Qt::Key_Return);
      QVERIFY2(found->text().endsWith(" of " + line.section(u'(', -1).chopped(1)),
               qPrintable(line + ": " + found->text()));
    }
  }
};

QTEST_MAIN(LoadFileTest)
#include "LoadFileTest.moc"
