#pragma once

#include <QString>
#include <cstddef>

// `count` with thousands grouped as the user's locale groups them; the C locale, which groups
// none, as English does ("515,054").
QString GroupedNumber(size_t count);
