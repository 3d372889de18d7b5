#include "documents/internal/Gzip.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <thread>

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

// Faults in the pages of `buffer` on a thread of its own, ahead of the unpacking that writes
// them: a page fault taken in the middle of it costs libdeflate more than one taken on the
// side. Only a hint: where the kernel lacks it, the pages fault in as they are written.
std::jthread FaultingIn(char* buffer, size_t size) {
  return std::jthread([=] {
    static const uintptr_t pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(pageSize - 1);
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
  });
}

}  // namespace

std::optional<QByteArray> InflatedGzip(std::string_view bytes, ExpansionBound& bound) {
  if (!bytes.starts_with(GzipMagic)) return std::nullopt;
  const InflaterPtr inflater(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!inflater) throw std::bad_alloc();
  uint64_t held = bound.GrowUpTo(std::min(LastMemberSize(bytes), MaxExpansion * bytes.size()));
  QByteArray data(qsizetype(held), Qt::Uninitialized);
  std::jthread faultingIn = FaultingIn(data.data(), held);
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
      // The member is unpacked again into a buffer twice as large, so that all the tries
      // together unpack a few times the text at most.
      held += bound.GrowUpTo(std::max(held, MinGrowth));
      faultingIn = std::jthread();  // joined before the buffer moves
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
  faultingIn = std::jthread();  // joined before the buffer is cut to size
  bound.Shrink(held - used);
  data.truncate(qsizetype(used));
  return data;
}

}  // namespace documents
