#pragma once
// The control plane over Qt Network: one QNetworkAccessManager for all
// account traffic, verified TLS against the endpoint's trust, nothing kept
// on disk.

#include <chrono>
#include <memory>
#include <string_view>

#include <QNetworkRequest>
#include <QSslConfiguration>

#include "account/plane_endpoint.hpp"
#include "account/plane_transport.hpp"

class QNetworkAccessManager;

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

class PlaneHttp final : public PlaneTransport {
 public:
  // Control-plane requests time out after this long without progress.
  static constexpr std::chrono::milliseconds transferTimeout{15'000};

  explicit PlaneHttp(const PlaneEndpoint& endpoint, std::chrono::milliseconds timeout = transferTimeout);
  ~PlaneHttp() override;
  PlaneHttp(const PlaneHttp&) = delete;
  PlaneHttp& operator=(const PlaneHttp&) = delete;

  void send(PlaneRequest request, Done done) override;

 private:
  QSslConfiguration tls_;
  // Its cookies live in memory and it has no cache; redirects stay on the
  // origin, so a session never follows one to another host.
  std::unique_ptr<QNetworkAccessManager> manager_;
};
