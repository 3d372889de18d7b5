/*
 * Unpacks compressed streams and zip entries held in memory into byte arrays. Decompress tries the
 * ISA-L inflater first and falls back to libarchive, while ZipArchive opens a new libarchive
 * reader for each call, since a reader only moves forward through its entries. On the libarchive
 * paths data passes through ReadData, which charges the shared ExpansionBound block by block, so
 * an oversized document is refused while it unpacks. Failures leave as DocumentError.
 */
#include "documents/internal/Archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>

#include "documents/DocumentText.h"
#include "documents/internal/Gzip.h"

namespace documents {

namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

QString ErrorOf(archive* reader) {
  const char* error = archive_error_string(reader);
  return error != nullptr ? QString::fromUtf8(error) : QStringLiteral("unknown failure");
}

// A reader over `bytes` with the formats and filters that `setUp` adds.
ArchivePtr OpenReader(std::string_view bytes, const std::function<void(archive*)>& setUp) {
  ArchivePtr reader(archive_read_new(), &archive_read_free);
  if (!reader) throw std::bad_alloc();
  setUp(reader.get());
  // The reader keeps pointing into `bytes` without a copy, so they must outlive it.
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    throw Damaged(QStringLiteral("it cannot be opened (%1)").arg(ErrorOf(reader.get())));
  return reader;
}

// The next entry, or null at the end.
archive_entry* NextEntry(archive* reader) {
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader, &entry);
  if (status == ARCHIVE_EOF) return nullptr;
  // A mere warning still yields a usable entry; only statuses below ARCHIVE_WARN stop the listing.
  if (status < ARCHIVE_WARN)
    throw Damaged(QStringLiteral("its contents cannot be listed (%1)").arg(ErrorOf(reader)));
  return entry;
}

// Appends the data of the current entry to `data`, as libarchive hands it out;
// `progress` after each block.
void ReadData(archive* reader, const QString& entryName, QByteArray& data, ExpansionBound& bound,
              const std::function<void()>& progress) {
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return;
    // Tested before the general check, because ARCHIVE_FAILED is also below ARCHIVE_WARN and would
    // otherwise be reported as damage.
    if (status == ARCHIVE_FAILED) {  // the entry alone: its method, not the container, is at fault
      throw DocumentError(QStringLiteral("The document's %1 is packed in a way that cannot be unpacked: %2.")
                              .arg(entryName, ErrorOf(reader)));
    }
    if (status < ARCHIVE_WARN) {
      throw Damaged(entryName.isEmpty()
                        ? QStringLiteral("it cannot be unpacked (%1)").arg(ErrorOf(reader))
                        : QStringLiteral("%1 cannot be unpacked (%2)").arg(entryName, ErrorOf(reader)));
    }
    // Charged before the append, so that a refusal or a cancel comes before the memory is taken.
    bound.Grow(size);
    data.append(static_cast<const char*>(block), qsizetype(size));
    if (progress) progress();
  }
}

QString EntryName(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  return utf8 != nullptr ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
}

void AddZipFormat(archive* reader) { archive_read_support_format_zip(reader); }

}  // namespace

QByteArray Decompress(std::string_view bytes, ExpansionBound& bound, ArrivingText* arriving) {
  // Nothing comes back for other formats or for gzip it could not finish; by then its charge to
  // `bound` is returned and `arriving` abandoned, so libarchive starts again from the first byte.
  if (std::optional<QByteArray> data = InflatedGzip(bytes, bound, arriving)) return std::move(*data);
  const ArchivePtr reader = OpenReader(bytes, [](archive* r) {
    archive_read_support_filter_gzip(r);
    archive_read_support_filter_bzip2(r);
    archive_read_support_filter_xz(r);
    archive_read_support_filter_zstd(r);
    archive_read_support_format_raw(r);
  });
  QByteArray data;
  if (NextEntry(reader.get()) == nullptr) return data;
  // Each compression that libarchive found is a filter, beside the one that reads the bytes.
  if (archive_filter_count(reader.get()) < 2)
    throw Damaged(QStringLiteral("its compressed data cannot be unpacked"));
  // The empty name selects the message without an entry. Progress counts compressed bytes
  // consumed, not bytes produced: 512 read of 2048 gives 0.25.
  ReadData(reader.get(), {}, data, bound, [&] {
    bound.Progress(double(archive_filter_bytes(reader.get(), -1)) /
                   double(std::max<size_t>(bytes.size(), 1)));
  });
  return data;
}

std::vector<QString> ZipArchive::Names() const {
  const ArchivePtr reader = OpenReader(bytes_, AddZipFormat);
  std::vector<QString> names;
  while (archive_entry* entry = NextEntry(reader.get())) names.push_back(EntryName(entry));
  return names;
}

std::map<QString, QByteArray> ZipArchive::Read(const std::set<QString>& names, ExpansionBound& bound) const {
  const ArchivePtr reader = OpenReader(bytes_, AddZipFormat);
  std::map<QString, QByteArray> entries;
  while (archive_entry* entry = NextEntry(reader.get())) {
    const QString name = EntryName(entry);
    // Skipped entries are never charged to `bound`. Of entries with the same name the first wins,
    // and a name the container lacks is simply absent from the map.
    if (!names.contains(name) || entries.contains(name)) continue;
    if (archive_entry_is_encrypted(entry))
      throw DocumentError(QStringLiteral("The document is protected by a password."));
    // `entries[name]` is created before reading, so an empty entry is present with no bytes.
    // Without a progress callback, cancelling is still noticed by Grow at each block.
    ReadData(reader.get(), name, entries[name], bound, nullptr);
  }
  return entries;
}

}  // namespace documents
