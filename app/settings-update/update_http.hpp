#pragma once
// The self-update model's network: the control plane's origin and trust,
// verified TLS, nothing cached, and the image streamed into a temporary
// file as it arrives.

#include <chrono>
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>

#include "account/https_client.hpp"
#include "account/plane_endpoint.hpp"
#include "account/plane_http.hpp"
#include "settings-update/updates.hpp"

class UpdateHttp final : public Updates::Network {
 public:
  // Both requests time out after this long without progress.
  static constexpr std::chrono::milliseconds transferTimeout{15'000};
  // Why the manifest's request failed when it went on past its deadline.
  static constexpr std::string_view tooSlow = "the answer took too long";

  // `temporary`: the folder the image streams into (made when missing).
  // `deadline`: the most the manifest's request may take as a whole;
  // `headDeadline`: the most either answer's header may take.
  UpdateHttp(const PlaneEndpoint& endpoint, QString temporary, std::chrono::milliseconds deadline = planeDeadline,
             std::chrono::milliseconds headDeadline = httpsHeadDeadline);
  UpdateHttp(const UpdateHttp&) = delete;
  UpdateHttp& operator=(const UpdateHttp&) = delete;

  bool get(std::string_view path, std::function<void(Updates::Reply)> done) override;
  bool download(std::string_view path, std::uint64_t most, std::function<void(Updates::Reply)> done) override;

  // The address of origin + `path` as it is asked; none when that is no
  // https address.
  std::optional<std::string> address(std::string_view path) const;

 private:
  std::string origin_;
  QString temporary_;
  HttpsLimits limits_;
  // Carries answers given on a later turn; they go with it.
  QObject context_;
  std::unique_ptr<HttpsClient> client_;
};
