#include "ui/ListFile.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>
#include <string>

#include "engine/ListFormats.h"
#include "ui/SummaryListModel.h"

using namespace quorvane;

void SaveListFile(const QString& path, const SummaryListModel& list, bool withStats) {
  std::string bytes;
  list.WriteRows(ListFormatOfFileName(path.toStdString()), AppendingTo(bytes), withStats);
  SaveFileWhole(path, bytes);
}

void SaveFileWhole(const QString& path, std::string_view bytes) {
  QSaveFile file(path);
  const bool saved =
      file.open(QIODevice::WriteOnly) &&
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
      file.commit();
  if (!saved) {
    throw std::runtime_error(QStringLiteral("Cannot save %1: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString())
                                 .toStdString());
  }
}
