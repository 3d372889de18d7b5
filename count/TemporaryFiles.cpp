#include "count/TemporaryFiles.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// The names, in memory the handler only reads; a slot is free when it holds nullptr.
std::array<std::atomic<char*>, 4096> names{};

void RemoveAndStop(int signal) {
  for (const auto& name : names) {
    if (const char* path = name.load()) ::unlink(path);
  }
  for (const auto& name : names) {  // folders once emptied
    if (const char* path = name.load()) ::rmdir(path);
  }
  ::raise(signal);  // the action is the default again: SA_RESETHAND
}

}  // namespace

void RemoveTemporaryFilesOnSignal() {
  struct sigaction action {};
  action.sa_handler = RemoveAndStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER | SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

TemporaryName::TemporaryName(const QByteArray& path) {
  char* copy = ::strdup(path.constData());
  if (copy == nullptr) throw std::bad_alloc();
  for (slot_ = 0; slot_ < names.size(); ++slot_) {
    char* free = nullptr;
    if (names[slot_].compare_exchange_strong(free, copy)) return;
  }
  std::free(copy);
  throw std::runtime_error("Too many temporary files at once");
}

char* TemporaryName::Path() const { return names[slot_].load(); }

TemporaryName::~TemporaryName() { std::free(names[slot_].exchange(nullptr)); }
