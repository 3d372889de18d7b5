#pragma once
// Helpers for the window tests: reading the error box while it is open.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

// What the error box showed, read while it was open.
struct ShownBox {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  int buttonCount = 0;
  bool overrideCursor = false;  // an application-wide cursor was set while the box showed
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
            QApplication::overrideCursor() != nullptr};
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
