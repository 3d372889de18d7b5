#pragma once
// Gzip files unpacked whole by libdeflate, several times faster than a stream through zlib.

#include <QByteArray>
#include <optional>
#include <string_view>

#include "documents/internal/TextLines.h"

namespace documents {

// What the gzip members in `bytes` hold, one after another, held within `bound`. Nothing
// when `bytes` are not gzip members alone, each whole and checked by its trailer: libarchive
// then reads them as it reads any compressed file, and tells what is wrong.
std::optional<QByteArray> InflatedGzip(std::string_view bytes, ExpansionBound& bound);

}  // namespace documents
