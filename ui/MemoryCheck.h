#pragma once
// Refusing work that the memory left cannot hold, before the kernel's out-of-memory killer
// would end the program and take the user's text with it.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

// The memory the system can still give without swapping (MemAvailable in /proc/meminfo);
// nothing when the system does not tell.
std::optional<uint64_t> AvailableMemory();

// Throws std::runtime_error with `what` and the sizes when `bytes` exceed the available memory.
void RequireMemory(uint64_t bytes, const std::string& what);

// The same for loading the file at `path`: throws its FileError (ENOMEM), whose detail names
// the file.
void RequireMemoryToLoad(uint64_t bytes, const QString& path);
