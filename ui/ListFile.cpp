#include "ui/ListFile.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/ListFormats.h"
#include "ui/SummaryListModel.h"

using namespace quorvane;

namespace {

// Writes all of `bytes`, so that a failure keeps the system's reason: a write that fills the
// disk ends short with no error, and only the next one fails with ENOSPC.
bool WriteAll(QSaveFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const qint64 written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

void SaveListFile(const QString& path, const SummaryListModel& list, bool withStats) {
  std::string bytes;
  list.WriteRows(ListFormatOfFileName(path.toStdString()), AppendingTo(bytes), withStats);
  SaveFileWhole(path, bytes);
}

void SaveFileWhole(const QString& path, std::string_view bytes) {
  QSaveFile file(path);
  // Unbuffered: commit() writes out what a buffer holds but ignores a failure of that write,
  // and a full disk would leave an empty file in place of the old one.
  const bool saved =
      file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && WriteAll(file, bytes) && file.commit();
  if (!saved) {
    throw std::runtime_error(QStringLiteral("Cannot save %1: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString())
                                 .toStdString());
  }
}
