#pragma once
// Compressed streams and zip containers, read from memory through libarchive.

#include <QByteArray>
#include <QString>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "documents/internal/TextLines.h"

namespace documents {

// What gzip, bzip2, xz or zstd compressed in `bytes`, held within `bound`; compressions
// inside it are undone too. `arriving` hears what gzip holds as it is unpacked.
QByteArray Decompress(std::string_view bytes, ExpansionBound& bound, ArrivingText* arriving = nullptr);

// A zip container in memory. Throws DocumentError when it is damaged, when an entry that is
// read is encrypted or packed by a method that cannot be unpacked.
class ZipArchive {
 public:
  explicit ZipArchive(std::string_view bytes) : bytes_(bytes) {}

  // The names of its entries, in the container's order.
  std::vector<QString> Names() const;
  // The entries among `names` that it holds, each whole and held within `bound`.
  std::map<QString, QByteArray> Read(const std::set<QString>& names, ExpansionBound& bound) const;

 private:
  std::string_view bytes_;
};

}  // namespace documents
