#include "settings-update/update_http.hpp"

#include <QByteArray>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QUrl>

#include "account/plane_http.hpp"

namespace {

// The status when one came; Qt's error words only when none did, so a 404
// reads as the server's answer rather than Qt's wording of it.
Updates::Reply answerOf(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) return {status.toInt(), {}, {}, {}};
  return {std::nullopt, reply->errorString().toStdString(), {}, {}};
}

}  // namespace

UpdateHttp::UpdateHttp(const PlaneEndpoint& endpoint, QString temporary)
    : origin_(endpoint.origin),
      tls_(planeTls(endpoint)),
      temporary_(std::move(temporary)),
      manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  manager_->setTransferTimeout(static_cast<int>(transferTimeout.count()));
}

UpdateHttp::~UpdateHttp() {
  // Requests still out end unanswered; a half-written image goes with them.
  for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
  }
}

std::optional<QNetworkRequest> UpdateHttp::request(std::string_view path) const {
  const QUrl url(QString::fromStdString(origin_ + std::string(path)), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
  QNetworkRequest built = planeRequest(url, tls_);
  built.setTransferTimeout(static_cast<int>(transferTimeout.count()));
  return built;
}

bool UpdateHttp::get(std::string_view path, std::function<void(Updates::Reply)> done) {
  const auto built = request(path);
  if (!built) return false;
  QNetworkReply* reply = manager_->get(*built);
  QObject::connect(reply, &QNetworkReply::finished, manager_.get(), [reply, done = std::move(done)] {
    reply->deleteLater();
    Updates::Reply answer = answerOf(reply);
    if (answer.status) answer.body = reply->readAll().toStdString();
    done(std::move(answer));
  });
  return true;
}

bool UpdateHttp::download(std::string_view path, std::function<void(Updates::Reply)> done) {
  const auto built = request(path);
  if (!built) return false;
  // Removed with the last holder unless handed over; hidden, as it lies in
  // the download folder until it is moved to its name there.
  QDir().mkpath(temporary_);
  auto file = std::make_shared<QTemporaryFile>(temporary_ + QStringLiteral("/.bramblecot-update-XXXXXX"));
  if (!file->open()) {
    QMetaObject::invokeMethod(
        manager_.get(),
        [done = std::move(done), why = file->errorString().toStdString()] {
          done({std::nullopt, "could not write the download: " + why, {}, {}});
        },
        Qt::QueuedConnection);
    return true;
  }
  QNetworkReply* reply = manager_->get(*built);
  auto unwritten = std::make_shared<bool>(false);
  // The body goes to the file as it arrives, so memory holds one piece.
  QObject::connect(reply, &QNetworkReply::readyRead, manager_.get(), [reply, file, unwritten] {
    const QByteArray piece = reply->readAll();
    if (*unwritten) return;
    if (file->write(piece) != piece.size()) {
      *unwritten = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, manager_.get(), [reply, file, unwritten, done = std::move(done)] {
    reply->deleteLater();
    const QByteArray rest = reply->readAll();
    if (!*unwritten && file->write(rest) != rest.size()) *unwritten = true;
    if (!*unwritten && !file->flush()) *unwritten = true;
    if (*unwritten) return done({std::nullopt, "could not write the download: " + file->errorString().toStdString(), {}, {}});
    Updates::Reply answer = answerOf(reply);
    if (answer.status) {
      file->setAutoRemove(false);
      answer.file = file->fileName().toStdString();
      file->close();
    }
    done(std::move(answer));
  });
  return true;
}
