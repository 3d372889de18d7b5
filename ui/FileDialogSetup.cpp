#include "ui/FileDialogSetup.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QImage>
#include <QMimeDatabase>
#include <QObject>
#include <QPixmap>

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

// The file list as it is, but for the first column's header decoration: Qt's list gives a new
// blank image, the width of a file icon, each time it is asked; this gives the same icon.
class SteadyHeaderIcon : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    const QVariant data = QIdentityProxyModel::headerData(section, orientation, role);
    if (role != Qt::DecorationRole || data.typeId() != QMetaType::QImage) return data;
    if (icon_.isNull()) icon_ = QIcon(QPixmap::fromImage(data.value<QImage>()));
    return icon_;
  }

 private:
  mutable QIcon icon_;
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

void SetUpFileDialog(QFileDialog* dialog) {
  new IconProviderHolder(dialog);
  dialog->setProxyModel(new SteadyHeaderIcon(dialog));
}
