#pragma once
// The start of the window program: `Quorvane [OPTION]... [FILE]`.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TForm1;

// Whether `arguments` (the program's name first) ask for --help or --version, which are
// answered before the window's application exists, so that they work without a display.
// --help-all waits for the window's application, which adds Qt's own options to its list.
bool AsksForInformation(const QStringList& arguments);

// Prints the help or the version that `arguments` ask for and ends the program with
// status 0. Needs a QCoreApplication.
void PrintInformation(const QStringList& arguments);

// What the command line asks the window to do.
struct StartRequest {
  std::optional<QString> file;  // to load once the window shows
  QString usageError;           // what could not be used, with a short usage; then no file
  QStringList filesLeft;        // named after the first, which alone is loaded
};

// Reads the arguments that the application left after taking Qt's own options.
StartRequest ReadCommandLine(const QStringList& arguments);

// Starts the window from the application's `arguments`: answers --help-all, reports an
// unusable command line on standard error, then creates and shows Form1 and queues the load
// of the FILE, as if chosen in OpenDialog1; the error box then names any further files,
// which are left. Returns no window when creating it failed; the error box has told why.
std::unique_ptr<TForm1> StartForm1(const QStringList& arguments);
