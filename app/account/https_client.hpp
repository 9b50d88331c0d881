#pragma once
// HTTPS exchanges over libcurl, driven by the Qt event loop of the thread
// that made the client: verified TLS, HTTP/1.1, redirects only within the
// origin, nothing kept (no cookies, no cache), and every phase of an answer
// bounded: the time without progress, the size and the time of its header,
// and the time of the whole exchange. Qt's own HTTP client gathers a header
// without any bound, so a server that never ends one filled memory at the
// speed of the link.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// The most header an answer may bring, status line included: nginx, in
// front of most servers, refuses an upstream answer whose header passes its
// 4 or 8 KiB buffer, and Node.js one past 16 KiB. The control plane's
// answers carry a few hundred bytes; this leaves room for any front that
// adds lines of its own, and is a sliver of the 1 MiB an answer's body may be.
inline constexpr std::size_t httpsHeadCap = 64 * 1024;
// The most an answer's header may take, from the start of its exchange:
// a server that is silent this long is cut off anyway (the time without
// progress), so a header still coming after it is one that trickles.
inline constexpr std::chrono::milliseconds httpsHeadDeadline{15'000};

struct HttpsLimits {
  // No byte moves for this long, connecting included: no answer.
  std::chrono::milliseconds idle{15'000};
  // The status line and the whole header must have come by then.
  std::chrono::milliseconds headDeadline = httpsHeadDeadline;
  // The whole exchange ends then, however it is going; none: it may go on
  // for as long as it makes progress.
  std::optional<std::chrono::milliseconds> deadline = std::chrono::milliseconds{60'000};
  std::size_t headBytes = httpsHeadCap;
};

struct HttpsRequest {
  std::string method;                // "GET", "POST" or another
  std::string url;                   // https:// only
  std::vector<std::string> headers;  // "Name: value" lines
  // Sent with any method but GET; without one a POST says its length is 0.
  std::optional<std::string> body;
};

// How an exchange ended.
struct HttpsEnded {
  enum class How {
    answered,      // the whole answer came
    failed,        // no answer: `words` say why (libcurl's words, mostly)
    headTooLarge,  // the header ran past its size
    headLate,      // the header had not ended by its deadline
    late,          // the whole exchange ran past its deadline
    stopped,       // the body's reader asked to stop
  };
  How how = How::failed;
  std::optional<int> status;  // answered and stopped: the answer's status
  std::string words;          // failed, headTooLarge, headLate: why
};

class HttpsClient {
 public:
  // The URL as sent when it is an https:// address with a host; none
  // otherwise: signatures, sessions and images never go in the clear.
  static std::optional<std::string> address(std::string_view url);
  // Why a request whose address `address` refuses is not sent.
  static constexpr std::string_view unformed = "the address could not be formed";
  // Why an answer's header was refused, in the words the app shows.
  static std::string headTooLarge(std::size_t most);
  static constexpr std::string_view headLate = "the answer's header took too long";

  // Takes each piece of the answer's body as it arrives; false stops the
  // exchange, which ends as `stopped`. Called inside libcurl: it must not
  // call back into the client.
  using Take = std::function<bool(std::string_view)>;
  using Done = std::function<void(HttpsEnded)>;

  // `trust`: a file of PEM certificates, then the only anchors (none when
  // it holds none, so nothing verifies rather than the system's store
  // standing in); without one, the system's store.
  explicit HttpsClient(std::optional<std::string> trust);
  // Exchanges still out end unanswered: their callers may be gone.
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Starts one exchange; `done` runs once, on this thread, on a later turn
  // of its event loop, never before this returns.
  void send(HttpsRequest request, HttpsLimits limits, Take take, Done done);

 private:
  struct Exchange;

  static int onSocket(void* easy, int socket, int what, void* client, void* socketData);
  static int onTimer(void* multi, long milliseconds, void* client);
  void watch(int socket, int what);
  void act(int socket, int events);
  void reap();
  void finish(Exchange* exchange, HttpsEnded ended);
  void answer(Done done, HttpsEnded ended);

  std::optional<std::string> trust_;
  // Owns every notifier and carries the queued answers: both go with it.
  QObject context_;
  QTimer timer_;  // libcurl's own timer
  void* multi_ = nullptr;
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };
  std::map<int, Watch> watches_;
  std::map<void*, std::unique_ptr<Exchange>> exchanges_;
  std::uint64_t serials_ = 0;
};
