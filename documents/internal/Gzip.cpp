#include "documents/internal/Gzip.h"

#include <isa-l/igzip_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace documents {

namespace {

constexpr std::string_view GzipMagic("\x1F\x8B");
// Deflate writes at most 258 bytes for a code of two bits: a trailer that tells more than
// this many times the file's size lies, and the buffer is not made that large for it.
constexpr uint64_t MaxExpansion = 1032;
constexpr uint64_t MinGrowth = uint64_t(1) << 20;
// Unpacked between two calls of Arrived: small beside a part that is decoded ahead.
constexpr size_t ArrivalBytes = size_t(1) << 20;
// The input is handed to the inflater in slices, whose sizes it keeps in 32 bits.
constexpr size_t InputSlice = size_t(1) << 30;

// What the last member's trailer tells of its size (ISIZE), modulo 2^32: all of a file of
// one member, unless it holds 4 GiB or more.
uint64_t LastMemberSize(std::string_view bytes) {
  if (bytes.size() < 4) return 0;
  uint32_t size = 0;
  for (size_t i = 0; i < 4; ++i) size |= uint32_t(uint8_t(bytes[bytes.size() - 4 + i])) << (8 * i);
  return size;
}

// Faults in the pages of `buffer` on a thread of its own, ahead of the unpacking that writes
// them: a page fault taken in the middle of it costs the inflater more than one taken on the
// side. Only a hint: where the kernel lacks it, the pages fault in as they are written. Stops
// once asked, since the unpacking may end first.
std::jthread FaultingIn(char* buffer, size_t size) {
  return std::jthread([=](std::stop_token stop) {
    static const uintptr_t pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(pageSize - 1);
    // In slices, so that the lock on the process's mappings, which this holds, is free often
    // for threads that map memory meanwhile.
    constexpr uintptr_t Slice = uintptr_t(2) << 20;
    for (uintptr_t at = begin; at < end && !stop.stop_requested(); at += Slice)
      ::madvise(reinterpret_cast<void*>(at), std::min(Slice, end - at), MADV_POPULATE_WRITE);
  });
}

// A gzip member at a time, each checked by its trailer (CRC-32 and size).
class Inflater {
 public:
  explicit Inflater(std::string_view bytes) : bytes_(bytes) { BeginMember(); }

  // Unpacks into `out`, up to `room` bytes; returns the bytes written, or nothing when the
  // members are damaged, cut short, or followed by anything but another member.
  std::optional<size_t> Unpack(char* out, size_t room) {
    state_.next_out = reinterpret_cast<uint8_t*>(out);
    state_.avail_out = uint32_t(room);
    while (state_.avail_out > 0 && !Done()) {
      if (state_.avail_in == 0 && given_ < bytes_.size()) {
        const size_t slice = std::min(InputSlice, bytes_.size() - given_);
        state_.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes_.data() + given_));
        state_.avail_in = uint32_t(slice);
        given_ += slice;
      }
      const uint32_t inBefore = state_.avail_in;
      const uint32_t outBefore = state_.avail_out;
      if (isal_inflate(&state_) != ISAL_DECOMP_OK) return std::nullopt;
      if (state_.block_state == ISAL_BLOCK_FINISH) {
        if (Done()) break;
        if (!bytes_.substr(Consumed()).starts_with(GzipMagic)) return std::nullopt;
        const size_t at = Consumed();
        uint8_t* const out = state_.next_out;
        const uint32_t left = state_.avail_out;
        BeginMember();  // which forgets the output too
        state_.next_out = out;
        state_.avail_out = left;
        given_ = at;
      } else if (state_.avail_in == inBefore && state_.avail_out == outBefore) {
        return std::nullopt;  // cut short: all was read and nothing more comes out
      }
    }
    return room - state_.avail_out;
  }
  bool Done() const { return state_.block_state == ISAL_BLOCK_FINISH && Consumed() == bytes_.size(); }
  size_t Consumed() const { return given_ - state_.avail_in; }

 private:
  void BeginMember() {
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
  }

  std::string_view bytes_;
  inflate_state state_;
  size_t given_ = 0;  // the input's bytes handed to the inflater so far
};

}  // namespace

std::optional<QByteArray> InflatedGzip(std::string_view bytes, ExpansionBound& bound,
                                       ArrivingText* arriving) {
  if (!bytes.starts_with(GzipMagic)) return std::nullopt;
  uint64_t held = bound.GrowUpTo(std::min(LastMemberSize(bytes), MaxExpansion * bytes.size()));
  if (arriving != nullptr) arriving->Expecting(held);
  QByteArray data(qsizetype(held), Qt::Uninitialized);
  std::jthread faultingIn = FaultingIn(data.data(), held);
  Inflater inflater(bytes);
  size_t used = 0;
  // Whatever ends the unpacking early, nothing may read the buffer once it is gone.
  const auto abandon = [&] {
    if (arriving != nullptr) std::exchange(arriving, nullptr)->Abandon();
  };
  try {
    while (!inflater.Done()) {
      if (used == held) {  // more members, a lying trailer, or 4 GiB or more
        abandon();
        held += bound.GrowUpTo(std::max(held, MinGrowth));
        faultingIn = std::jthread();  // stopped and joined before the buffer moves
        data.resize(qsizetype(held));
      }
      const std::optional<size_t> written =
          inflater.Unpack(data.data() + used, std::min(ArrivalBytes, held - used));
      if (!written) {
        abandon();
        bound.Shrink(held);
        return std::nullopt;
      }
      used += *written;
      if (arriving != nullptr) arriving->Arrived({data.constData(), used});
      bound.Progress(double(inflater.Consumed()) / double(bytes.size()));
    }
  } catch (...) {
    abandon();
    throw;
  }
  faultingIn = std::jthread();  // stopped and joined before the buffer is cut to size
  bound.Shrink(held - used);
  data.truncate(qsizetype(used));
  return data;
}

}  // namespace documents
