#pragma once
// How much memory a process holds, as tests that feed a client hostile
// answers read it: the kernel's resident set (VmRSS), in bytes.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace harness {

// None when the process is gone or its status cannot be read.
inline std::optional<std::uint64_t> residentBytes(pid_t pid = ::getpid()) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word != "VmRSS:") continue;
    std::uint64_t kilobytes = 0;
    if (status >> kilobytes) return kilobytes * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace harness
