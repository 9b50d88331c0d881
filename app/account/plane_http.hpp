#pragma once
// The control plane over HTTPS: one client for all account traffic,
// verified TLS against the endpoint's trust, nothing kept on disk.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/https_client.hpp"
#include "account/plane_endpoint.hpp"
#include "account/plane_transport.hpp"

// Writes one control-plane failure line at warning level under the logging
// category "plane".
void planeLogLine(std::string_view line);

// Every answer the plane gives is a few KB; a server that sends more, or
// never stops, is cut off here rather than filling memory.
inline constexpr std::size_t planeAnswerCap = 1 << 20;
// A server that keeps sending a little at a time never trips the
// no-progress time-out; this ends such a request as a whole.
inline constexpr std::chrono::milliseconds planeDeadline{60'000};

// What came of one request whose answer is read into memory.
struct PlaneBody {
  std::optional<int> status;  // the HTTP status; none when no answer came
  std::string body;           // empty when the answer grew past the cap
  bool tooLarge = false;
  bool late = false;         // the deadline passed first
  bool headRefused = false;  // its header ran past its size or its deadline
  std::string error;         // why no answer came, if none did
};

// Sends `request` and reads its answer as it arrives, keeping at most
// `most` bytes: past that, or once a deadline of `limits` has passed, the
// exchange stops at once. `done` runs once, on a later turn.
void takeAnswer(HttpsClient& client, HttpsRequest request, HttpsLimits limits, std::size_t most,
                std::function<void(PlaneBody)> done);

class PlaneHttp final : public PlaneTransport {
 public:
  // Control-plane requests time out after this long without progress.
  static constexpr std::chrono::milliseconds transferTimeout{15'000};

  explicit PlaneHttp(const PlaneEndpoint& endpoint, std::chrono::milliseconds timeout = transferTimeout,
                     std::chrono::milliseconds deadline = planeDeadline,
                     std::chrono::milliseconds headDeadline = httpsHeadDeadline);
  PlaneHttp(const PlaneHttp&) = delete;
  PlaneHttp& operator=(const PlaneHttp&) = delete;

  void send(PlaneRequest request, Done done) override;

 private:
  HttpsLimits limits_;
  // No cookies and no cache; redirects stay on the origin, so a session
  // never follows one to another host.
  std::unique_ptr<HttpsClient> client_;
};
