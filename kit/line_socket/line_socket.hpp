#pragma once
// One stream connection to a Unix-domain socket that carries lines: the
// control socket's framing, shared by the tool and the app's link. Each side
// keeps its own words for a failure; this piece says only what went wrong.
// Qt-free and free of the protocol: a line is bytes.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

class LineSocket {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  struct Failure {
    enum class Kind {
      system,        // `number` is the system's error number
      noSocket,      // the system gave no socket; `number` says why
      pathTooLong,   // the path does not fit a socket address
      timedOut,      // the deadline passed first
      wroteNothing,  // the system took none of a non-empty write
      closed,        // the peer ended the stream before any byte of the line
      tooLong,       // the line runs past the reader's cap
    };
    Kind kind = Kind::system;
    int number = 0;
    bool operator==(const Failure&) const = default;
  };

  struct Line {
    std::string text;    // without its line feed
    bool ended = false;  // false when the stream ended before a line feed
  };

  // The path field of a socket address holds 104 bytes on the platform the
  // programs were first written for, the last one staying 0; a longer path
  // is refused here too, so the same path behaves the same everywhere.
  static constexpr std::size_t pathLimit = 104;
  // One read takes at most this many bytes.
  static constexpr std::size_t chunkBytes = 65536;

  // Opens a stream connection to `path`, in one attempt even after an
  // interruption. An empty path names no file: Linux would read it as the
  // abstract namespace, which any local process can claim, so it is refused
  // with ENOENT as a filesystem refuses an empty name. With a deadline, a
  // daemon whose backlog is full is waited for until then.
  static std::expected<LineSocket, Failure> connect(std::string_view path, Deadline until = {});

  LineSocket(LineSocket&& other) noexcept;
  LineSocket& operator=(LineSocket&& other) noexcept;
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;
  ~LineSocket();

  // Writes `line` and a line feed, whole. A peer that has gone gives EPIPE,
  // never SIGPIPE; an interrupted write goes on.
  std::expected<void, Failure> writeLine(std::string line, Deadline until = {});

  // Reads the next line. Bytes past it stay for the next call. A line whose
  // text runs past `cap` bytes fails as tooLong, having filled at most `cap`
  // and one chunk of memory. An interrupted read goes on. The
  // text keeps room for at least `slack` more bytes past its end (a
  // parser's padding, say), so the reader need not copy it to get them.
  std::expected<Line, Failure> readLine(std::size_t cap, Deadline until = {}, std::size_t slack = 0);

  // Takes back the text of a line read here once its reader is done with
  // it, so the next long line goes into memory already touched instead of
  // fresh pages, line after line.
  void recycle(std::string spent);

  // Reads and drops everything until the peer closes the stream: closed
  // then, or the failure that came first.
  Failure awaitClose();

  // Cuts a call blocked on this connection short, from any thread; the
  // connection is of no further use.
  void shutdown() const;

 private:
  explicit LineSocket(int fd) : fd_(fd) {}
  std::expected<std::size_t, Failure> receive(char* into, std::size_t size, const Deadline& until);

  int fd_ = -1;
  std::string held_;  // bytes read past the last line
};
