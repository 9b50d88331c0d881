#include "request_log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "redact.hpp"

namespace harness {

namespace {
// How much of an over-long line the log keeps.
constexpr std::size_t oversizeHead = 256;
}  // namespace

RequestLog::RequestLog(const std::filesystem::path& path) {
  if (path.empty()) return;
  wanted_ = true;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0600);
}

RequestLog::~RequestLog() {
  if (fd_ >= 0) ::close(fd_);
}

void RequestLog::record(const LogEntry& entry) {
  if (fd_ < 0) return;
  std::string_view line = entry.oversize ? entry.line.substr(0, oversizeHead) : entry.line;
  nlohmann::json object = {
      {"seq", ++seq_},
      {"connection", entry.connection},
      {"at", entry.at},
      {"command", nullptr},
      {"line", redactRequestLine(line)},
      {"fault", nullptr},
      {"oversize", entry.oversize},
  };
  if (auto command = requestCommand(line)) object["command"] = *command;
  if (entry.fault) object["fault"] = *entry.fault;
  // Bytes that are not UTF-8 are logged as U+FFFD rather than dropping the entry.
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
