#pragma once
// The application's error box: the one place where a failure reaches the user.

#include <QString>
#include <functional>

class QWidget;

// The box's title for the program file at `programPath`: the file name without its folder,
// cut at its first ".", every character after the first in lower case
// ("/opt/MyTool.Old.exe" gives "Mytool").
QString ErrorBoxTitle(const QString& programPath);

// The box is at least this wide, so that window managers do not cut its title.
constexpr int ErrorBoxMinimumWidth = 360;

// Shows `message` in the modal error box as MessageText gives it, titled after the running
// program file, with `detail` below it when there is one.
void ShowErrorBox(const QString& message, const QString& detail = {});

// Asks in a window-modal box over `window`, titled as the error box, whether to go on with
// `question` and lose what the user edited: Discard or Cancel, Cancel the default and Esc.
// True for Discard.
bool AskToDiscardEdits(QWidget* window, const QString& question);

// The box's detail for a failed file operation: the file's full path, then why it failed
// in the system's words.
QString FileErrorDetail(const QString& path, const QString& reason);

// Runs an event handler. An exception that leaves it ends it, keeping whatever it changed,
// and is shown in the error box, a file error with its detail; no exception unwinds into
// Qt's event loop.
void RunHandler(const std::function<void()>& handler);
