#pragma once

#include <QString>
#include <string_view>

class SummaryListModel;

// Writes the rows `list` shows, in their order, to the file at `path`, in the format its
// name asks for (ListFormats.h). An existing file is replaced whole or not at all; a failure
// throws std::runtime_error with the system's reason. `withStats` adds the columns of the
// list's stats (ListWriter.h) in CSV and TSV.
void SaveListFile(const QString& path, const SummaryListModel& list, bool withStats = false);

// Writes `bytes` to the file at `path`, replacing an existing file whole or not at all; a
// failure throws std::runtime_error with the system's reason.
void SaveFileWhole(const QString& path, std::string_view bytes);
