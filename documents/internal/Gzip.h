#pragma once
// Gzip files unpacked by ISA-L, several times faster than zlib, in a stream that can be
// followed as it arrives.

#include <QByteArray>
#include <optional>
#include <string_view>

#include "documents/internal/TextLines.h"

namespace documents {

// What the gzip members in `bytes` hold, one after another, held within `bound`. Nothing
// when `bytes` are not gzip members alone, each whole and checked by its trailer: libarchive
// then reads them as it reads any compressed file, and tells what is wrong.
// `arriving` hears the text as it is unpacked.
std::optional<QByteArray> InflatedGzip(std::string_view bytes, ExpansionBound& bound, ArrivingText* arriving);

}  // namespace documents
