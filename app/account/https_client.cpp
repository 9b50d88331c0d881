#include "account/https_client.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include <QMetaObject>
#include <QSocketNotifier>

namespace {

// libcurl's global set-up is not safe to race; it runs once, before the
// first client.
void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// Scheme, host and port of `url`, resolved against `base` when relative;
// none when it cannot be read.
std::optional<std::string> originOf(const std::string& url, const char* base = nullptr) {
  CURLU* parsed = curl_url();
  std::optional<std::string> origin;
  if (base && curl_url_set(parsed, CURLUPART_URL, base, 0) != CURLUE_OK) {
    curl_url_cleanup(parsed);
    return origin;
  }
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
      origin = std::string(scheme) + "://" + host + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return origin;
}

// The redirects libcurl follows when the answer names a Location.
bool followed(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

std::optional<std::string> HttpsClient::address(std::string_view url) {
  CURLU* parsed = curl_url();
  std::optional<std::string> out;
  char* scheme = nullptr;
  char* host = nullptr;
  char* whole = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string_view(scheme) == "https" &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && *host &&
      curl_url_get(parsed, CURLUPART_URL, &whole, 0) == CURLUE_OK)
    out = whole;
  curl_free(scheme);
  curl_free(host);
  curl_free(whole);
  curl_url_cleanup(parsed);
  return out;
}

std::string HttpsClient::headTooLarge(std::size_t most) {
  return "the answer's header ran past " + std::to_string(most) + " bytes";
}

struct HttpsClient::Exchange {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string origin;
  HttpsLimits limits;
  Take take;
  Done done;
  std::size_t headBytes = 0;
  bool headDone = false;
  // When the last header line came: libcurl's check for a stalled transfer
  // counts only the body, so a header that trickles in ends by that check
  // at the same moment as by the header's own deadline.
  std::optional<std::chrono::steady_clock::time_point> headLineAt;
  int status = 0;                 // of the header coming now
  bool moved = false;             // that header names a Location
  std::optional<HttpsEnded> cut;  // how a callback of ours ended it
  std::uint64_t serial = 0;       // tells it from a later exchange at the same address
  char error[CURL_ERROR_SIZE] = {};

  ~Exchange() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  void endHead() { headDone = true; }

  static size_t onHeader(char* buffer, size_t size, size_t count, void* data) {
    auto* self = static_cast<Exchange*>(data);
    const size_t bytes = size * count;
    self->headBytes += bytes;
    self->headLineAt = std::chrono::steady_clock::now();
    if (self->headBytes > self->limits.headBytes) {
      self->cut = HttpsEnded{HttpsEnded::How::headTooLarge, std::nullopt, headTooLarge(self->limits.headBytes)};
      return 0;
    }
    const std::string_view line(buffer, bytes);
    if (line.starts_with("HTTP/")) {
      // "HTTP/1.1 200 OK": the status follows the first blank.
      const auto blank = line.find(' ');
      self->status = 0;
      for (size_t i = blank == std::string_view::npos ? line.size() : blank + 1;
           i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        self->status = self->status * 10 + (line[i] - '0');
      self->moved = false;
    } else if (startsWithFolded(line, "location:") && followed(self->status)) {
      std::string_view target = line.substr(std::strlen("location:"));
      while (!target.empty() && (target.front() == ' ' || target.front() == '\t')) target.remove_prefix(1);
      while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back()))) target.remove_suffix(1);
      char* at = nullptr;
      curl_easy_getinfo(self->easy, CURLINFO_EFFECTIVE_URL, &at);
      // A session never follows a redirect to another host.
      if (originOf(std::string(target), at) != self->origin) {
        self->cut = HttpsEnded{HttpsEnded::How::failed, std::nullopt, "a redirect away from the origin"};
        return 0;
      }
      self->moved = true;
    } else if ((line == "\r\n" || line == "\n") && self->status >= 200 && !self->moved) {
      self->endHead();
    }
    return bytes;
  }

  static size_t onBody(char* buffer, size_t size, size_t count, void* data) {
    auto* self = static_cast<Exchange*>(data);
    const size_t bytes = size * count;
    self->endHead();
    if (self->take && !self->take(std::string_view(buffer, bytes))) {
      self->cut = HttpsEnded{HttpsEnded::How::stopped, std::nullopt, {}};
      return 0;
    }
    return bytes;
  }
};

HttpsClient::HttpsClient(std::optional<std::string> trust) : trust_(std::move(trust)) {
  initialiseCurl();
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HttpsClient::onSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HttpsClient::onTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpsClient::~HttpsClient() {
  for (auto& [easy, exchange] : exchanges_) curl_multi_remove_handle(multi_, easy);
  exchanges_.clear();
  curl_multi_cleanup(multi_);
}

int HttpsClient::onSocket(void*, int socket, int what, void* client, void*) {
  static_cast<HttpsClient*>(client)->watch(socket, what);
  return 0;
}

int HttpsClient::onTimer(void*, long milliseconds, void* client) {
  auto* self = static_cast<HttpsClient*>(client);
  if (milliseconds < 0) self->timer_.stop();
  else self->timer_.start(static_cast<int>(std::min<long>(milliseconds, 24L * 3600 * 1000)));
  return 0;
}

void HttpsClient::watch(int socket, int what) {
  // A notifier may be the one whose signal is running now: it is switched
  // off at once and deleted once control is back in the event loop.
  const auto retire = [](QSocketNotifier*& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
  };
  if (what == CURL_POLL_REMOVE) {
    if (auto found = watches_.find(socket); found != watches_.end()) {
      retire(found->second.read);
      retire(found->second.write);
      watches_.erase(found);
    }
    return;
  }
  Watch& watching = watches_[socket];
  const auto make = [&](QSocketNotifier::Type type, int events) {
    auto* notifier = new QSocketNotifier(socket, type, &context_);
    QObject::connect(notifier, &QSocketNotifier::activated, &context_, [this, socket, events] { act(socket, events); });
    return notifier;
  };
  if (!watching.read) watching.read = make(QSocketNotifier::Read, CURL_CSELECT_IN);
  if (!watching.write) watching.write = make(QSocketNotifier::Write, CURL_CSELECT_OUT);
  watching.read->setEnabled((what & CURL_POLL_IN) != 0);
  watching.write->setEnabled((what & CURL_POLL_OUT) != 0);
}

void HttpsClient::act(int socket, int events) {
  int running = 0;
  curl_multi_socket_action(multi_, socket, events, &running);
  reap();
}

void HttpsClient::reap() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The message goes with its handle: read it first.
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    const auto found = exchanges_.find(easy);
    if (found == exchanges_.end()) continue;
    Exchange* exchange = found->second.get();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    HttpsEnded ended;
    if (exchange->cut) {
      ended = *exchange->cut;
      if (ended.how == HttpsEnded::How::stopped) ended.status = static_cast<int>(status);
    } else if (result == CURLE_OK) {
      ended = {HttpsEnded::How::answered, static_cast<int>(status), {}};
    } else if (result == CURLE_OPERATION_TIMEDOUT && !exchange->headDone && exchange->headLineAt &&
               std::chrono::steady_clock::now() - *exchange->headLineAt < exchange->limits.idle) {
      // Header lines were still coming: it is the header that took too
      // long, not the line that went quiet.
      ended = {HttpsEnded::How::headLate, std::nullopt, std::string(headLate)};
    } else if (result == CURLE_OUT_OF_MEMORY && !exchange->headDone) {
      // libcurl's own refusal of a header line longer than it holds.
      ended = {HttpsEnded::How::headTooLarge, std::nullopt, headTooLarge(exchange->limits.headBytes)};
    } else {
      ended = {HttpsEnded::How::failed, std::nullopt,
               exchange->error[0] ? std::string(exchange->error) : std::string(curl_easy_strerror(result))};
    }
    finish(exchange, std::move(ended));
  }
}

void HttpsClient::finish(Exchange* exchange, HttpsEnded ended) {
  curl_multi_remove_handle(multi_, exchange->easy);
  const auto found = exchanges_.find(exchange->easy);
  Done done = std::move(exchange->done);
  exchanges_.erase(found);
  answer(std::move(done), std::move(ended));
}

void HttpsClient::answer(Done done, HttpsEnded ended) {
  // On a later turn, so that an answer that starts another exchange, or
  // lets go of this client, never runs inside the client's own work.
  QMetaObject::invokeMethod(
      &context_, [done = std::move(done), ended = std::move(ended)] { done(ended); }, Qt::QueuedConnection);
}

void HttpsClient::send(HttpsRequest request, HttpsLimits limits, Take take, Done done) {
  auto exchange = std::make_unique<Exchange>();
  const std::optional<std::string> url = address(request.url);
  const std::optional<std::string> origin = url ? originOf(*url) : std::nullopt;
  CURL* easy = origin ? curl_easy_init() : nullptr;
  if (!easy) return answer(std::move(done), {HttpsEnded::How::failed, std::nullopt, std::string(unformed)});
  exchange->easy = easy;
  exchange->origin = *origin;
  exchange->limits = limits;
  exchange->take = std::move(take);
  exchange->done = std::move(done);
  Exchange* raw = exchange.get();

  curl_easy_setopt(easy, CURLOPT_URL, url->c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, raw);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, raw->error);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Signatures and sessions never go in the clear, redirected or not.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // No proxy from the environment: the plane is asked directly, as before.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (trust_) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, trust_->c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  const long idleSeconds = std::max<long>(1, static_cast<long>((limits.idle.count() + 999) / 1000));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.idle.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, raw);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, raw);

  // libcurl would add a form's content type to a POST, and hold a body
  // back for a "100 Continue": neither is asked for.
  raw->headers = curl_slist_append(raw->headers, "Expect:");
  const bool typed = std::ranges::any_of(request.headers,
                                         [](const std::string& h) { return startsWithFolded(h, "content-type:"); });
  if (!typed) raw->headers = curl_slist_append(raw->headers, "Content-Type:");
  for (const std::string& header : request.headers) raw->headers = curl_slist_append(raw->headers, header.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, raw->headers);
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    const std::string body = request.body.value_or(std::string());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // The deadlines outlive an exchange that ends first, and then find it gone.
  raw->serial = ++serials_;
  const auto cutOff = [this, easy, serial = raw->serial](bool head, HttpsEnded ended) {
    const auto found = exchanges_.find(easy);
    if (found == exchanges_.end() || found->second->serial != serial || (head && found->second->headDone)) return;
    finish(found->second.get(), std::move(ended));
  };
  QTimer::singleShot(limits.headDeadline, &context_, [cutOff] {
    cutOff(true, {HttpsEnded::How::headLate, std::nullopt, std::string(headLate)});
  });
  if (limits.deadline)
    QTimer::singleShot(*limits.deadline, &context_, [cutOff] {
      cutOff(false, {HttpsEnded::How::late, std::nullopt, {}});
    });

  exchanges_.emplace(easy, std::move(exchange));
  // It starts on libcurl's timer, on a later turn.
  curl_multi_add_handle(multi_, easy);
}
