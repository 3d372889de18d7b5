#pragma once
// The engine's UTF-8 text as the window's strings.

#include <QString>
#include <string_view>

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
