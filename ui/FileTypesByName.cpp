#include "ui/FileTypesByName.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QObject>

namespace {

class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;

  QIcon icon(const QFileInfo& info) const override {
    if (info.isDir()) return icon(info.isRoot() ? Drive : Folder);
    const QIcon byName = QIcon::fromTheme(TypeByName(info).iconName());
    return byName.isNull() ? icon(File) : byName;
  }

  // Folders, links and devices are told apart by what the file system says of them.
  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = TypeByName(info);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  QMimeType TypeByName(const QFileInfo& info) const {
    return mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }

  QMimeDatabase mimeTypes_;
};

// The dialog's child, so that the provider lives as long as the dialog's file list: the
// dialog does not own its provider, and the list, made first, is taken down first.
class IconProviderHolder : public QObject {
 public:
  explicit IconProviderHolder(QFileDialog* dialog) : QObject(dialog) { dialog->setIconProvider(&provider_); }

 private:
  NameOnlyIconProvider provider_;
};

}  // namespace

void TypeFilesByName(QFileDialog* dialog) { new IconProviderHolder(dialog); }
