/*
 * Builds the request log in three parts. loggedBody parses a body and blanks secret members by
 * walking the JSON tree. logEntry packs one request into a flat object. RequestLog owns one
 * descriptor, opened in the constructor, and append writes one line per entry to it. If the open
 * or the mode fix fails, ok() is false and append does nothing.
 */
#include "request_log.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plane {
namespace {

constexpr std::array<std::string_view, 3> secretMembers = {"signature", "session", "token"};

// Recurses through objects and arrays. A matching key's value is replaced whole, so nothing nested
// under a secret is visited. Scalars are left as they are.
void redact(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (std::find(secretMembers.begin(), secretMembers.end(), key) != secretMembers.end()) {
        member = "<redacted>";
      } else {
        redact(member);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) redact(element);
  }
}

}  // namespace

nlohmann::json loggedBody(std::string_view body) {
  if (body.empty()) return nullptr;
  // Passing false makes a parse error return a discarded value instead of throwing, which selects
  // the "<N bytes>" case.
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return "<" + std::to_string(body.size()) + " bytes>";
  redact(parsed);
  return parsed;
}

nlohmann::json logEntry(const Logged& request) {
  return {{"method", request.method},
          {"path", request.path},
          {"status", request.status ? nlohmann::json(*request.status) : nlohmann::json(nullptr)},
          {"bearer", request.bearer},
          {"content_type", request.contentType ? nlohmann::json(*request.contentType) : nlohmann::json(nullptr)},
          {"body", loggedBody(request.body)}};
}

RequestLog::RequestLog(const std::filesystem::path& path) {
  // O_TRUNC empties a log left by an earlier run. O_APPEND keeps every write at the end of the
  // file.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0600);
  // The mode given to open counts only for a new file.
  struct stat st {};
  // Only a regular file whose permission bits differ from 0600 is changed. If fchmod fails, the
  // descriptor is closed, so ok() turns false and nothing is written to a file that others can
  // read.
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600 &&
      ::fchmod(fd_, 0600) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RequestLog::~RequestLog() {
  if (fd_ >= 0) ::close(fd_);
}

void RequestLog::append(const nlohmann::json& entry) {
  if (fd_ < 0) return;
  // The replace handler turns invalid UTF-8 inside strings into replacement characters, so dump
  // does not throw on a body with odd bytes.
  std::string text = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    // A short write resumes at `done`. An interrupted call is retried. Any other error, or a
    // zero-byte write, drops the rest of the entry.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace plane
