#pragma once
// Starting a test double as a child process and stopping it by its pid.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "client/failure.hpp"

namespace harness {

// A fresh private temporary directory named PREFIX-XXXXXX, short enough
// that socket paths inside it fit in sockaddr_un (108 bytes): a long TMPDIR
// gives way to /tmp. Throws std::runtime_error when it cannot be made.
std::filesystem::path makeRunDirectory(std::string_view prefix);

struct StartedChild {
  pid_t pid = -1;
  std::string firstLine;  // without its line feed
};

// Starts args[0] with args (standard output piped to us, the rest
// inherited) and waits at most `waitMs` for its first line of output, the
// child's "ready …". `environment` ("NAME=value") is set over ours. Throws
// std::runtime_error naming `who` when it cannot start, ends first or stays
// silent; a silent child is killed first.
StartedChild startUntilFirstLine(const std::vector<std::string>& args, int waitMs, std::string_view who,
                                 const std::vector<std::string>& environment = {});

// Runs args[0] with args to its end; its exit status, or -1 when it could
// not start or was ended by a signal.
int runToEnd(const std::vector<std::string>& args);

// SIGTERM, then SIGKILL when it has not ended within `waitMs`; reaps it.
void stopChild(pid_t pid, int waitMs);

}  // namespace harness
