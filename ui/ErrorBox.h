#pragma once
// The application's error box: the one place where a failure reaches the user.

#include <QString>
#include <functional>

// The box's title for the program file at `programPath`: the file name without its folder,
// cut at its first ".", every character after the first in lower case
// ("/opt/MyTool.Old.exe" gives "Mytool").
QString ErrorBoxTitle(const QString& programPath);

// The box's text: `message` followed by "." unless it is empty or its last character's code
// is at most that of "." (a period follows a letter, a digit, "?" or ":", but not ".", "!",
// ")", "," or a blank).
QString ErrorBoxText(const QString& message);

// Shows `message` in the modal error box, titled after the running program file.
void ShowErrorBox(const QString& message);

// Runs an event handler. An exception that leaves it ends it, keeping whatever it changed,
// and is shown in the error box; no exception unwinds into Qt's event loop.
void RunHandler(const std::function<void()>& handler);
