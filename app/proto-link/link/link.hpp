#pragma once
// The app's one road to the tunnel daemon: one Unix-domain stream connection
// to the control socket, one JSON line out and one back, one exchange at a
// time on a worker thread of its own, in the order handed over.

#include <cstddef>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "link/seams.hpp"
#include "link/trouble.hpp"
#include "proto/envelope.hpp"

class Link {
 public:
  using Outcome = std::expected<Proto::Response, DaemonTrouble>;
  // Receives each complaint as one whole line, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;

  // The longest socket path accepted, in UTF-8 bytes: the path field of a
  // socket address holds 104 bytes on the platform the app was designed for,
  // the last one staying 0.
  static constexpr std::size_t maxPathBytes = 103;
  // A reply line longer than this fails as unreadable instead of growing the
  // buffer without bound.
  static constexpr std::size_t maxReplyBytes = 16u * 1024u * 1024u;
  // One read takes at most this many bytes.
  static constexpr std::size_t readChunk = 65536;

  // The socket path: BRAMBLECOT_SOCKET when it is set (even empty, used
  // unchanged), else /var/run/bramblecot/control.sock. Read once per process.
  static const std::string& path();

  // Writes the line to standard error in one write(2).
  static void standardError(std::string_view line);

  // Opens nothing. `executor` carries every completion back to the model's
  // thread. `socketPath` and `sink` are for tests; the app takes the defaults.
  explicit Link(seams::Executor executor, std::string socketPath = path(),
                ErrorSink sink = standardError);
  // Drops the exchanges not yet started, cuts the one in progress short and
  // joins the worker. Completions not yet handed over never run.
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Runs one exchange of `request`, then hands its outcome to `done` through
  // the executor. An `error` reply is a success of the link. With `within`,
  // the connection the exchange uses, including one it opens, gets send and
  // receive time-outs of that length, so the exchange cannot hang.
  void ask(Proto::Request request, std::function<void(Outcome)> done,
           std::optional<seams::Seconds> within = std::nullopt);

  // Re-announces the Wi-Fi name: sends set_ssid only when `ssid` differs
  // from the name asserted last (both absent counts as equal), and drops the
  // outcome. The new name is kept even when sending fails; the preamble of
  // the next connection carries it. `done` (optional) runs through the
  // executor afterwards. (Not named `assert`: that is a macro of <cassert>.)
  void assertSsid(std::optional<std::string> ssid, std::function<void()> done = {});

  // Sets send and receive time-outs of `seconds` (finite, not negative) on
  // the connection open when the job runs; with none open, does nothing.
  void deadline(seams::Seconds seconds, std::function<void()> done = {});

 private:
  void submit(std::function<void()> job);
  void run();

  // On the worker only.
  Outcome exchange(const Proto::Request& request, std::optional<seams::Seconds> within);
  std::expected<void, DaemonTrouble> connect(std::optional<seams::Seconds> within);
  Outcome send(const Proto::Request& request);
  void complain(const DaemonTrouble& trouble);
  void closeConnection();
  void hand(std::function<void()> completion);
  // True once the destructor has begun: nothing new may block the worker.
  bool stopping();

  const std::string socketPath_;
  const seams::Executor executor_;
  const ErrorSink sink_;

  // Worker-confined state. `fd_` is also read under `fdMutex_` by the
  // destructor, to cut a blocked exchange short.
  int fd_ = -1;
  std::string held_;
  std::optional<std::string> ssid_;
  bool complained_ = false;
  std::mutex fdMutex_;

  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};
