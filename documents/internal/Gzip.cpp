#include "documents/internal/Gzip.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>

namespace documents {

namespace {

using InflaterPtr = std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>;

constexpr std::string_view GzipMagic("\x1F\x8B");
// Deflate writes at most 258 bytes for a code of two bits: a trailer that tells more than
// this many times the file's size lies, and the buffer is not made that large for it.
constexpr uint64_t MaxExpansion = 1032;
constexpr uint64_t MinGrowth = uint64_t(1) << 20;

// What the last member's trailer tells of its size (ISIZE), modulo 2^32: all of a file of
// one member, unless it holds 4 GiB or more.
uint64_t LastMemberSize(std::string_view bytes) {
  if (bytes.size() < 4) return 0;
  uint32_t size = 0;
  for (size_t i = 0; i < 4; ++i) size |= uint32_t(uint8_t(bytes[bytes.size() - 4 + i])) << (8 * i);
  return size;
}

}  // namespace

std::optional<QByteArray> InflatedGzip(std::string_view bytes, ExpansionBound& bound) {
  if (!bytes.starts_with(GzipMagic)) return std::nullopt;
  const InflaterPtr inflater(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!inflater) throw std::bad_alloc();
  uint64_t held = bound.GrowUpTo(std::min(LastMemberSize(bytes), MaxExpansion * bytes.size()));
  QByteArray data(qsizetype(held), Qt::Uninitialized);
  size_t used = 0;
  for (size_t at = 0; at < bytes.size();) {
    const std::string_view member = bytes.substr(at);
    size_t read = 0;
    size_t written = 0;
    const libdeflate_result result =
        member.starts_with(GzipMagic)
            ? libdeflate_gzip_decompress_ex(inflater.get(), member.data(), member.size(), data.data() + used,
                                            held - used, &read, &written)
            : LIBDEFLATE_BAD_DATA;
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {  // more members, a lying trailer, or 4 GiB or more
      // The member is unpacked again, with twice the room: at most twice the work in all.
      held += bound.GrowUpTo(std::max(held, MinGrowth));
      data.resize(qsizetype(held));
      continue;
    }
    if (result != LIBDEFLATE_SUCCESS) {
      bound.Shrink(held);
      return std::nullopt;
    }
    used += written;
    at += read;
    bound.Progress(double(at) / double(bytes.size()));
  }
  bound.Shrink(held - used);
  data.truncate(qsizetype(used));
  return data;
}

}  // namespace documents
