#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Takes a file dropped from a file manager on the widgets it watches, before a text field
// could paste the file's address as text. Only a single local file is taken; any other
// drop of addresses is refused, and drops of plain text are left to the widget.
class FileDropFilter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Makes `widget` take drops and watches them.
  void Watch(QWidget* widget);

 signals:
  void FileDropped(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
