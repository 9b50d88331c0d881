#pragma once
// The control plane's request log: one JSON object per request, in the
// order answers were settled, so tests can read what the app sent. Sign-in
// signatures, sessions and tokens never reach it, and the Authorization
// header only as whether a Bearer token came.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace plane {

// The request body as logged: null when empty; a JSON body with the value of
// every member named "signature", "session" or "token" (at any depth)
// replaced by "<redacted>"; any other body as the text "<N bytes>", since a
// guess at where a secret starts in a broken body is what leaks it.
nlohmann::json loggedBody(std::string_view body);

struct Logged {
  std::string_view method;
  std::string_view path;
  std::optional<int> status;  // none for a request that was hung rather than answered
  bool bearer = false;
  std::optional<std::string_view> contentType;
  std::string_view body;
};

// One log entry: {"method","path","status","bearer","content_type","body"}.
nlohmann::json logEntry(const Logged& request);

// Appends entries to a file readable by the owner only (truncated on open).
class RequestLog {
 public:
  explicit RequestLog(const std::filesystem::path& path);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  bool ok() const { return fd_ >= 0; }
  void append(const nlohmann::json& entry);

 private:
  int fd_ = -1;
};

}  // namespace plane
