#pragma once
// How much memory a process holds, as tests that feed a client hostile
// answers read it: the kernel's resident set (VmRSS), and the most it has
// been (VmHWM), in bytes.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <unistd.h>

namespace harness {

// The figure of `field` ("VmRSS:", "VmHWM:") in the process's status;
// none when the process is gone or its status cannot be read.
inline std::optional<std::uint64_t> statusBytes(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word != field) continue;
    std::uint64_t kilobytes = 0;
    if (status >> kilobytes) return kilobytes * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

inline std::optional<std::uint64_t> residentBytes(pid_t pid = ::getpid()) { return statusBytes(pid, "VmRSS:"); }

// The most the process has held at once since it started.
inline std::optional<std::uint64_t> peakResidentBytes(pid_t pid) { return statusBytes(pid, "VmHWM:"); }

}  // namespace harness
