#pragma once
// The self-update model's network over Qt: the control plane's origin and
// trust, verified TLS, nothing cached, and the image streamed into a
// temporary file as it arrives.

#include <chrono>
#include <memory>
#include <string_view>

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>

#include "account/plane_endpoint.hpp"
#include "account/plane_http.hpp"
#include "settings-update/updates.hpp"

class QNetworkAccessManager;

class UpdateHttp final : public Updates::Network {
 public:
  // Both requests time out after this long without progress.
  static constexpr std::chrono::milliseconds transferTimeout{15'000};
  // Why the manifest's request failed when it went on past its deadline.
  static constexpr std::string_view tooSlow = "the answer took too long";

  // `temporary`: the folder the image streams into (made when missing).
  // `deadline`: the most the manifest's request may take as a whole.
  UpdateHttp(const PlaneEndpoint& endpoint, QString temporary, std::chrono::milliseconds deadline = planeDeadline);
  ~UpdateHttp() override;
  UpdateHttp(const UpdateHttp&) = delete;
  UpdateHttp& operator=(const UpdateHttp&) = delete;

  bool get(std::string_view path, std::function<void(Updates::Reply)> done) override;
  bool download(std::string_view path, std::uint64_t most, std::function<void(Updates::Reply)> done) override;

  // The request for origin + `path` as it is sent; none when that is no
  // https address.
  std::optional<QNetworkRequest> request(std::string_view path) const;
  const QNetworkAccessManager& manager() const { return *manager_; }

 private:
  static constexpr qint64 downloadBuffer = 1 << 20;

  std::string origin_;
  QSslConfiguration tls_;
  QString temporary_;
  std::chrono::milliseconds deadline_;
  std::unique_ptr<QNetworkAccessManager> manager_;
};
