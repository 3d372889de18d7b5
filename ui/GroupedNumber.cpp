/*
 * Formats a count with a copy of the default locale, forcing group separators on whatever its
 * number options say.
 */
#include "ui/GroupedNumber.h"

#include <QLocale>

QString GroupedNumber(size_t count) {
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(static_cast<qulonglong>(count));
}
