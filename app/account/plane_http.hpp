#pragma once
// The control plane over Qt Network: one QNetworkAccessManager for all
// account traffic, verified TLS against the endpoint's trust, nothing kept
// on disk.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include <QByteArray>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>
#include <QVariant>

#include "account/plane_endpoint.hpp"
#include "account/plane_transport.hpp"

class QNetworkAccessManager;
class QNetworkReply;

// The TLS settings for requests to the endpoint: with a trust file, its
// certificates as the only anchors (none when the file holds none, so
// nothing verifies rather than the system's store standing in); else the
// system's store. Peer verification is always on.
QSslConfiguration planeTls(const PlaneEndpoint& endpoint);

// A request to the endpoint as every control-plane request goes: from the
// network, never a cache, under `planeTls`.
QNetworkRequest planeRequest(const QUrl& url, const QSslConfiguration& tls);

// Writes one control-plane failure line at warning level under the logging
// category "plane".
void planeLogLine(std::string_view line);

// Every answer the plane gives is a few KB; a server that sends more, or
// never stops, is cut off here rather than filling memory.
inline constexpr qsizetype planeAnswerCap = 1 << 20;
// A server that keeps sending a little at a time never trips the
// no-progress time-out; this ends such a request as a whole.
inline constexpr std::chrono::milliseconds planeDeadline{60'000};

// What came of one request whose answer is read into memory.
struct PlaneBody {
  QVariant status;  // the HTTP status; invalid when none came
  QByteArray body;  // empty when the answer grew past the cap
  bool tooLarge = false;
  bool late = false;  // the deadline passed first
  QString error;      // Qt's words for the failure, if any
};

// Reads `reply`'s answer as it arrives, keeping at most `most` bytes:
// past that, or once `deadline` has passed, the reply is aborted at once.
// `done` runs once, on `context`'s thread, when the reply has finished.
void takeAnswer(QNetworkReply* reply, QObject* context, std::chrono::milliseconds deadline, qsizetype most,
                std::function<void(PlaneBody)> done);

class PlaneHttp final : public PlaneTransport {
 public:
  // Control-plane requests time out after this long without progress.
  static constexpr std::chrono::milliseconds transferTimeout{15'000};

  explicit PlaneHttp(const PlaneEndpoint& endpoint, std::chrono::milliseconds timeout = transferTimeout,
                     std::chrono::milliseconds deadline = planeDeadline);
  ~PlaneHttp() override;
  PlaneHttp(const PlaneHttp&) = delete;
  PlaneHttp& operator=(const PlaneHttp&) = delete;

  void send(PlaneRequest request, Done done) override;

 private:
  QSslConfiguration tls_;
  std::chrono::milliseconds deadline_;
  // Its cookies live in memory and it has no cache; redirects stay on the
  // origin, so a session never follows one to another host.
  std::unique_ptr<QNetworkAccessManager> manager_;
};
