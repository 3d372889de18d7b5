#pragma once
// How a failure reads to the user, in the window's error box and on quorvane-count's
// standard error alike.

#include <QString>

// `message` followed by "." unless it is empty or its last character's code is at most that
// of "." (a period follows a letter, a digit, "?" or ":", but not ".", "!", ")", "," or a
// blank).
QString MessageText(const QString& message);

// The message of the exception being handled; call it only inside a catch block. "Out of
// memory" for std::bad_alloc, what() for any other std::exception, else "Unexpected failure".
QString CurrentFailureMessage();
