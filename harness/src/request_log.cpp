#include "request_log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "redact.hpp"

namespace harness {

RequestLog::RequestLog(const std::filesystem::path& path) {
  if (path.empty()) return;
  wanted_ = true;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0600);
  // The mode given to open counts only for a new file; a log left readable
  // by others would show them every request. Devices and pipes are not ours
  // to change.
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600 &&
      ::fchmod(fd_, 0600) != 0) {
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
  }
}

RequestLog::~RequestLog() {
  if (fd_ >= 0) ::close(fd_);
}

void RequestLog::record(const LogEntry& entry) {
  if (fd_ < 0) return;
  nlohmann::json object = {
      {"seq", ++seq_},
      {"connection", entry.connection},
      {"at", entry.at},
      {"command", nullptr},
      {"line", entry.oversize ? lengthOnly(entry.oversizeBytes) : redactRequestLine(entry.line)},
      {"fault", nullptr},
      {"oversize", entry.oversize},
  };
  if (auto command = entry.oversize ? std::nullopt : requestCommand(entry.line)) object["command"] = *command;
  if (entry.fault) object["fault"] = *entry.fault;
  // A logged line is valid JSON, so UTF-8; replacing bad bytes is only a
  // guard that never drops an entry.
  std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace harness
