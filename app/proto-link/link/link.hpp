#pragma once
// The app's one road to the tunnel daemon: one Unix-domain stream connection
// to the control socket, one JSON line out and one back, one exchange at a
// time on a worker thread of its own, in the order handed over.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_socket/line_socket.hpp"
#include "seams/seams.hpp"
#include "link/trouble.hpp"
#include "seams/worker_loop.hpp"
#include "proto/envelope.hpp"

class Link {
 public:
  // The label of the link's one serial queue; its worker thread is named after it.
  static constexpr std::string_view label = "io.quillfern.bramblecot.port.daemon";
  using Outcome = std::expected<Proto::Response, DaemonTrouble>;
  // Receives each complaint as one whole line, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;

  // The longest socket path accepted, in UTF-8 bytes: the path field of a
  // socket address holds 104 bytes on the platform the app was designed for,
  // the last one staying 0.
  static constexpr std::size_t maxPathBytes = LineSocket::pathLimit - 1;
  // A reply line longer than this fails as unreadable instead of growing the
  // buffer without bound.
  static constexpr std::size_t maxReplyBytes = 16u * 1024u * 1024u;
  // How long an ordinary exchange may take, in seconds, counted from when it
  // is handed over, so time spent queued behind a slow exchange counts too.
  // A daemon that takes a request and never answers would otherwise hold
  // every later request, the status poll among them, for good.
  static constexpr double answerBound = 10.0;
  // The words of an ordinary exchange that ran out of time.
  static constexpr const char* notAnswering = "The daemon is not answering.";

  // The socket path: BRAMBLECOT_SOCKET when it is set (even empty, used
  // unchanged), else /var/run/bramblecot/control.sock. Read once per process.
  static const std::string& path();

  // Writes the line to standard error in one write(2).
  static void standardError(std::string_view line);

  // Opens nothing. `executor` carries every completion back to the model's
  // thread. `socketPath`, `sink` and `bound` (answerBound) are for tests; the
  // app takes the defaults.
  explicit Link(seams::Executor executor, std::string socketPath = path(), ErrorSink sink = standardError,
                seams::Seconds bound = seams::Seconds(answerBound));
  // Drops the exchanges not yet started, cuts the one in progress short
  // without a word on the sink, and joins the worker. Completions not yet
  // handed over never run.
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Work on a reply on the link's own thread, before it is handed over:
  // what is found there while the reply is still in that thread's cache
  // costs the receiving thread no walk of its own. `repeated`: a status
  // reply that was not read, its line being the one read before it byte
  // for byte, or, while no figures are wanted, but for their digits; it
  // holds only its report's time.
  using Look = std::function<void(const Proto::Response& reply, bool repeated)>;

  // Runs one exchange of `request`, then hands its outcome to `done` through
  // the executor; `look` (optional) sees a reply first. An `error` reply is
  // a success of the link. Past the bound, the exchange fails with
  // notAnswering.
  void ask(Proto::Request request, std::function<void(Outcome)> done, Look look = {});

  // The last exchange of the link's life, for quitting: drops the exchanges
  // not yet started, cuts short the one in progress (its completion never
  // runs), then runs `request`. Everything it needs, connecting, the preamble
  // and one retry, shares `within` from this call; past it the exchange fails
  // with the system's words for a time-out. On a new connection the preamble
  // goes out without waiting for its replies, so the request is written even
  // when the daemon answers nothing. Every later call is dropped.
  void askLast(Proto::Request request, seams::Seconds within, std::function<void(Outcome)> done);

  // Re-announces the Wi-Fi name: sends set_ssid only when `ssid` differs
  // from the name asserted last (both absent counts as equal), and drops the
  // outcome. The new name is kept even when sending fails; the preamble of
  // the next connection carries it. `done` (optional) runs through the
  // executor afterwards. (Not named `assert`: that is a macro of <cassert>.)
  void assertSsid(std::optional<std::string> ssid, std::function<void()> done = {});

  // Takes back a list of tunnels that a status reply handed over and that
  // nothing holds any more: the next status is read into its records
  // rather than into new ones, so the records are not freed on one thread
  // each second and made again on the other.
  void recycle(std::vector<Proto::TunnelState> spent);

  // Whether anything shows the live figures (byte counts, ages, latency,
  // loss). While nothing does, a status line that moved only in those is
  // not read: the exchange hands over a report holding only its time, as
  // `repeated`, for the model keeps the one it has. True until told.
  void wantFigures(bool wanted);

  // The last status line read, read whole now, on the calling thread: the
  // figures of the latest report, for a view that starts to show them.
  // Nothing when there is no such line.
  std::optional<Proto::State> latestStatus();

  // True when every exchange handed over (by ask or assertSsid) has handed
  // its outcome back and its completion has run: no reply is on its way
  // that could still make requests of its own.
  bool settled() const { return unsettled_->load() == 0; }

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  // What one exchange may spend.
  struct Bound {
    Deadline until;
    bool last = false;  // the exchange of askLast
  };

  void submit(std::function<void()> job);
  Bound ordinary() const;

  // On the worker only.
  Outcome exchange(const Proto::Request& request, const Bound& bound);
  // The exchange itself: connecting, the request and its one retry.
  Outcome carryOut(const Proto::Request& request, const Bound& bound);
  std::expected<void, DaemonTrouble> connect(const Bound& bound);
  Outcome send(const Proto::Request& request, const Bound& bound);
  std::expected<void, DaemonTrouble> writeLine(const Proto::Request& request, const Bound& bound);
  std::expected<std::string, DaemonTrouble> readLine(const Bound& bound);
  // The link's words for a failure of the connection.
  DaemonTrouble trouble(const LineSocket::Failure& failure, const Bound& bound) const;
  void complain(const DaemonTrouble& trouble);
  // A status line that tells the model nothing new: its reply, already
  // handed back as read. Nothing when the line is to be read.
  std::optional<Proto::Response> keep(std::string& line);
  // Keeps `line` as the last status line and hands back the one before.
  void swapLast(std::string& line);
  void closeConnection();
  void hand(std::function<void()> completion);
  // Hands `completion` over and counts the exchange settled once it has run,
  // or at once when there is nothing to hand.
  void handSettling(std::function<void()> completion);
  // True once the destructor has begun, or while the exchange in progress
  // is being cut short for askLast: nothing may be retried or complained of.
  bool abandoned();

  const std::string socketPath_;
  const seams::Executor executor_;
  const ErrorSink sink_;
  const seams::Seconds bound_;
  // Exchanges handed over by ask or assertSsid whose completion has not yet
  // run (or been dropped). Shared with the completions handed over, which
  // may run after the link has gone.
  const std::shared_ptr<std::atomic<std::size_t>> unsettled_ = std::make_shared<std::atomic<std::size_t>>(0);

  // Worker-confined state. `socket_` is set and emptied under the loop's
  // lock and read there by the threads that cut a blocked exchange short.
  std::optional<LineSocket> socket_;
  // Replies still owed for preamble lines written without waiting.
  std::size_t owed_ = 0;
  // How many tunnels the last status listed: the next one's list is made
  // that size at once.
  std::size_t tunnelsNear_ = 0;
  // Under the loop's lock: the list handed back by recycle, for the next
  // status to be read into.
  std::vector<Proto::TunnelState> spent_;
  std::optional<std::string> ssid_;
  // The line of the last status reply read (set and emptied under the
  // loop's lock, which latestStatus takes to copy it), its report's time,
  // and whether the one read last by send() told the model nothing new.
  std::optional<std::string> lastStatus_;
  std::uint64_t lastUpdatedAt_ = 0;
  bool repeated_ = false;
  std::atomic<bool> figures_{true};
  // A line has been written for this streak of failures (cleared by a
  // connection opened or a reply read).
  bool complained_ = false;
  // The words of the last line written, until an exchange reads a reply:
  // a daemon that takes each new connection and then breaks every exchange
  // the same way would otherwise have the same line written at every poll.
  std::optional<std::string> said_;

  // Under the loop's lock.
  bool lastTaken_ = false;  // askLast was called: nothing more is taken
  bool busy_ = false;       // an exchange is under way
  bool cut_ = false;        // the job in progress is being cut short
  // Last, so it starts once everything its jobs touch is in place.
  WorkerLoop loop_{label};
};
