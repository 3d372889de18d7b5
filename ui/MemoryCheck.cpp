/*
 * Compares a caller's estimate in bytes with what the system reports as available and throws when
 * the estimate is larger. Both Require functions share one check and differ in the exception they
 * throw; where the available amount is unknown, they let the work go on.
 */
#include "ui/MemoryCheck.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

#include "textfile/TextSource.h"

namespace {

// `what` and the sizes when `bytes` exceed the available memory.
std::optional<std::string> Shortage(uint64_t bytes, const std::string& what) {
  const std::optional<uint64_t> available = AvailableMemory();
  if (!available || bytes <= *available) return std::nullopt;
  constexpr uint64_t MB = 1 << 20;
  // The need is rounded up and the free amount down, so even one byte too many shows: 100 MB and 1
  // byte against 100 MB reads 101 and 100.
  return what + ": it needs about " + std::to_string((bytes + MB - 1) / MB) + " MB, and " +
         std::to_string(*available / MB) + " MB are free";
}

}  // namespace

std::optional<uint64_t> AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  const std::string key = "MemAvailable:";
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;  // "  123456 kB"
  }
  return std::nullopt;
}

void RequireMemory(uint64_t bytes, const std::string& what) {
  if (const auto shortage = Shortage(bytes, what)) throw std::runtime_error(*shortage);
}

void RequireMemoryToLoad(uint64_t bytes, const QString& path) {
  if (const auto shortage = Shortage(bytes, "Not enough memory to load this file")) {
    throw FileError(ENOMEM, *shortage, path);
  }
}
