#include "ui/ListFile.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>
#include <string>

#include "engine/ListFormats.h"
#include "ui/SummaryListModel.h"

using namespace quorvane;

void SaveListFile(const QString& path, const SummaryListModel& list) {
  const ListFormat format = ListFormatOfFileName(path.toStdString());
  std::string bytes(ListHeader(format));
  const SummaryLines& lines = list.Lines();
  for (int row = 0; row < list.rowCount(); ++row) {
    const size_t line = list.LineOfRow(row);
    AppendListLine(format, lines.Phrase(line), lines.Count(line), bytes);
  }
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
