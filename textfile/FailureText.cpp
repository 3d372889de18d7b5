/*
 * Turns the exception being handled into a message, and ends a message with a period.
 */
#include "textfile/FailureText.h"

#include <exception>
#include <new>

QString MessageText(const QString& message) {
  if (message.isEmpty() || message.back().unicode() <= u'.') return message;
  return message + u'.';
}

QString CurrentFailureMessage() {
  try {
    // Rethrows so that the type picks the handler; outside a catch block this calls
    // std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Out of memory");  // what() would read "std::bad_alloc"
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unexpected failure");
  }
}
