#pragma once
// Helpers for the window tests: the window under test, file drops, the error box.

#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "TForm1.h"

// A fresh window for each test case, and its controls by name.
class FormUnderTest {
 protected:
  std::unique_ptr<TForm1> form;

  // Call from init(): a new window, shown and active.
  bool OpenForm() {
    form = std::make_unique<TForm1>();
    form->show();
    return QTest::qWaitForWindowActive(form.get());
  }

  template <class T>
  T* Control(const char* name) const {
    T* control = form->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  QPlainTextEdit* Memo1() const { return Control<QPlainTextEdit>("Memo1"); }
  QListView* ListBox1() const { return Control<QListView>("ListBox1"); }

  // A click near the left edge, which hits the box of a check box or radio button as well.
  void Click(const char* name) const {
    auto* button = Control<QAbstractButton>(name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  // Puts `text` into Memo1 and lists its phrases of `button`, single ones too.
  void ShowAllPhrasesOf(const QString& text, const char* button = "Show2Btn") const {
    Memo1()->setPlainText(text);
    if (Control<QAbstractButton>("CheckBox1")->isChecked()) Click("CheckBox1");
    Click(button);
  }

  QStringList ListLines() const {
    const QAbstractItemModel* model = ListBox1()->model();
    QStringList lines;
    for (int row = 0; row < model->rowCount(); ++row) lines << model->index(row, 0).data().toString();
    return lines;
  }
};

// Writes `bytes` to the file `name` in `folder`; returns its path.
inline QString WriteTestFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    qFatal("cannot write %s", qPrintable(path));
  }
  return path;
}

// Drags `urls` onto `target` and drops them there, as a file manager would. Returns whether
// the drop was taken.
inline bool SendDrop(QWidget* target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// What the error box showed, read while it was open.
struct ShownBox {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  int buttonCount = 0;
  bool overrideCursor = false;  // an application-wide cursor was set while the box showed
  QString detail;               // the informative text below the message
  int width = 0;
};

// Runs `action`; if it opens a message box, reads the box and closes it by clicking OK.
inline ShownBox RunAndCloseMessageBox(const std::function<void()>& action) {
  ShownBox seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || seen.shown) return;
    seen = {true,
            box->windowTitle(),
            box->text(),
            box->icon(),
            box->standardButtons(),
            static_cast<int>(box->buttons().size()),
            QApplication::overrideCursor() != nullptr,
            box->informativeText(),
            box->width()};
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      box->done(0);
    }
  });
  poll.start();
  action();
  return seen;
}
