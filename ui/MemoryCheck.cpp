#include "ui/MemoryCheck.h"

#include <fstream>
#include <stdexcept>
#include <string>

std::optional<uint64_t> AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  const std::string key = "MemAvailable:";
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;  // "  123456 kB"
  }
  return std::nullopt;
}

void RequireMemory(uint64_t bytes, const std::string& what) {
  const std::optional<uint64_t> available = AvailableMemory();
  if (!available || bytes <= *available) return;
  constexpr uint64_t MB = 1 << 20;
  throw std::runtime_error(what + ": it needs about " + std::to_string((bytes + MB - 1) / MB) + " MB, and " +
                           std::to_string(*available / MB) + " MB are free");
}
