#pragma once
// The request log that tests read: one JSON object per line and request,
// written before the reply leaves, so a client that has its reply can read
// the entry. Secret texts are replaced by "<redacted>"; a line that is not a
// JSON object is kept as its length only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

struct LogEntry {
  std::uint64_t connection = 0;
  std::uint64_t at = 0;              // simulated time
  std::string_view line;             // as received, without its line feed
  std::optional<std::string> fault;  // the scripted fault it met, if any
  bool oversize = false;             // longer than the line limit: `line` is unused
  std::size_t oversizeBytes = 0;     // how much of an over-long line had come when it was refused
};

class RequestLog {
 public:
  // Opens (and truncates) the file, owner only; an empty path logs nothing.
  explicit RequestLog(const std::filesystem::path& path);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  bool ok() const { return fd_ >= 0 || !wanted_; }
  void record(const LogEntry& entry);

 private:
  int fd_ = -1;
  bool wanted_ = false;
  std::uint64_t seq_ = 0;
};

}  // namespace harness
