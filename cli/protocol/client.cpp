#include "protocol/client.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "text.hpp"
#include "unicode/unicode.hpp"

namespace cli {

namespace {

// The size of the address's path field on the platform the tool was first
// written for; a longer path is refused here too, so the same path behaves
// the same everywhere.
constexpr std::size_t pathLimit = 104;

// Request lines start with room for this many bytes and grow as needed.
constexpr std::size_t requestReserve = 128;

std::string replyTooLong() { return "the reply line is longer than " + decimal(maxReplyLineBytes) + " bytes"; }

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

bool SystemError::notFound() const { return number == ENOENT; }

bool SystemError::permissionDenied() const { return number == EPERM || number == EACCES; }

std::string SystemError::text() const {
  if (number == 0) return fixed;
  return std::string(std::strerror(number)) + " (os error " + decimal(static_cast<std::uint64_t>(number)) + ")";
}

std::string ClientError::display() const {
  switch (kind) {
    case Case::connect: {
      // Only the variable gives an empty path: name it, rather than an empty
      // path and the system's "Invalid argument".
      if (path.empty())
        return "BRAMBLECOT_SOCKET is set but empty\nUnset it to use " + std::string(defaultSocketPath) +
               ", or set it to the daemon's socket path.";
      std::string shown = visible(lossy(path));
      if (error.notFound())
        return "no daemon listening at " + shown +
               "\nStart it with: sudo launchctl bootstrap system "
               "/Library/LaunchDaemons/io.quillfern.bramblecotd.plist";
      if (error.permissionDenied())
        return "permission denied opening " + shown +
               "\nThe socket is root:admin 0660, so this needs an admin account.";
      return "connecting to " + shown + ": " + error.text();
    }
    case Case::io: return "control socket: " + error.text();
    case Case::closed: return "the daemon closed the connection";
    case Case::json: return "control message: " + visible(json);
  }
  return {};
}

std::string socketPath() {
  if (const char* value = std::getenv("BRAMBLECOT_SOCKET")) return value;
  return std::string(defaultSocketPath);
}

std::expected<Client, ClientError> Client::connect() { return connectTo(socketPath()); }

std::expected<Client, ClientError> Client::connectTo(std::string_view path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(ClientError::connect(std::string(path), SystemError::fromErrno(errno)));
  if (path.size() >= pathLimit) {
    closeQuietly(fd);
    return std::unexpected(
        ClientError::connect(std::string(path), SystemError::message("path must be shorter than SUN_LEN")));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  // The address names exactly the path and its terminator. Given the whole
  // structure, Linux would read an empty path as the abstract name of all
  // zero bytes and connect to whatever holds it; this way the kernel refuses
  // an empty path instead.
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (path.empty() ? 0 : 1));
  // One attempt only, even after an interruption.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    int number = errno;
    closeQuietly(fd);
    return std::unexpected(ClientError::connect(std::string(path), SystemError::fromErrno(number)));
  }
  int writer = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (writer < 0) {
    int number = errno;
    closeQuietly(fd);
    return std::unexpected(ClientError::io(SystemError::fromErrno(number)));
  }
  return Client(fd, writer);
}

Client::Client(Client&& other) noexcept
    : reader_(std::exchange(other.reader_, -1)),
      writer_(std::exchange(other.writer_, -1)),
      buffer_(std::move(other.buffer_)),
      start_(other.start_),
      end_(other.end_) {}

Client& Client::operator=(Client&& other) noexcept {
  if (this != &other) {
    release();
    reader_ = std::exchange(other.reader_, -1);
    writer_ = std::exchange(other.writer_, -1);
    buffer_ = std::move(other.buffer_);
    start_ = other.start_;
    end_ = other.end_;
  }
  return *this;
}

Client::~Client() { release(); }

void Client::release() {
  closeQuietly(reader_);
  closeQuietly(writer_);
  reader_ = writer_ = -1;
}

std::expected<void, ClientError> Client::writeLine(std::string line) {
  line.push_back('\n');
  std::size_t written = 0;
  while (written < line.size()) {
    // MSG_NOSIGNAL: a daemon that has gone makes this fail with EPIPE rather
    // than kill the tool with SIGPIPE.
    ssize_t n = ::send(writer_, line.data() + written, line.size() - written, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ClientError::io(SystemError::fromErrno(errno)));
    }
    if (n == 0) return std::unexpected(ClientError::io(SystemError::message("failed to write whole buffer")));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::string, ClientError> Client::readLine() {
  std::string line;
  bool any = false;
  for (;;) {
    if (start_ < end_) {
      any = true;
      auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
      auto stop = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
      auto feed = std::find(begin, stop, '\n');
      // Checked before the bytes are kept, so a line that never ends costs
      // at most the cap and one buffer.
      if (line.size() + static_cast<std::size_t>(feed - begin) > maxReplyLineBytes)
        return std::unexpected(ClientError::jsonFault(replyTooLong()));
      if (feed != stop) {
        line.append(begin, feed + 1);
        start_ += static_cast<std::size_t>(feed + 1 - begin);
        break;
      }
      line.append(begin, stop);
      start_ = end_ = 0;
    }
    ssize_t n = ::read(reader_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ClientError::io(SystemError::fromErrno(errno)));
    }
    if (n == 0) break;
    start_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  if (!any) return std::unexpected(ClientError::closed());
  return line;
}

std::expected<Proto::Response, ClientError> Client::send(const Proto::Request& request) {
  auto reply = exchange(request);
  if (!reply) return std::unexpected(reply.error());
  return decode(*reply);
}

std::expected<std::string, ClientError> Client::exchange(const Proto::Request& request) {
  std::string line;
  line.reserve(requestReserve);
  auto encoded = Proto::Tool::encodeRequest(request);
  if (!encoded) return std::unexpected(ClientError::jsonFault(encoded.error().message));
  line.append(*encoded);
  if (auto written = writeLine(std::move(line)); !written) return std::unexpected(written.error());
  auto reply = readLine();
  if (!reply) return std::unexpected(reply.error());
  if (!unicode::valid(*reply))
    return std::unexpected(ClientError::io(SystemError::message("stream did not contain valid UTF-8")));
  return reply;
}

std::expected<Proto::Response, ClientError> Client::decode(std::string_view line) {
  auto response = Proto::Tool::decodeResponse(line);
  if (!response) return std::unexpected(ClientError::jsonFault(response.error().message));
  return std::move(*response);
}

ClientError Client::waitForClose() {
  start_ = end_ = 0;
  for (;;) {
    ssize_t n = ::read(reader_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ClientError::io(SystemError::fromErrno(errno));
    }
    if (n == 0) return ClientError::closed();
  }
}

}  // namespace cli
