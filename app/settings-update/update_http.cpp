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

UpdateHttp::UpdateHttp(const PlaneEndpoint& endpoint, QString temporary, std::chrono::milliseconds deadline)
    : origin_(endpoint.origin),
      tls_(planeTls(endpoint)),
      temporary_(std::move(temporary)),
      deadline_(deadline),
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
  if (!url.isValid() || url.isRelative() || url.host().isEmpty() || url.scheme() != QLatin1String("https"))
    return std::nullopt;
  QNetworkRequest built = planeRequest(url, tls_);
  built.setTransferTimeout(static_cast<int>(transferTimeout.count()));
  return built;
}

bool UpdateHttp::get(std::string_view path, std::function<void(Updates::Reply)> done) {
  const auto built = request(path);
  if (!built) return false;
  QNetworkReply* reply = manager_->get(*built);
  takeAnswer(reply, manager_.get(), deadline_, planeAnswerCap, [done = std::move(done)](PlaneBody taken) {
    if (taken.late) return done({std::nullopt, std::string(tooSlow), {}, {}});
    // The status when one came; Qt's words only when none did, so a 404
    // reads as the server's answer rather than Qt's wording of it. Past
    // the cap the body is empty and reads as no manifest.
    if (!taken.status.isValid()) return done({std::nullopt, taken.error.toStdString(), {}, {}});
    done({taken.status.toInt(), {}, taken.body.toStdString(), {}});
  });
  return true;
}

bool UpdateHttp::download(std::string_view path, std::uint64_t most, std::function<void(Updates::Reply)> done) {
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
  // Qt stops reading the socket while this much waits, so memory holds at
  // most one buffer whatever the server sends.
  reply->setReadBufferSize(downloadBuffer);
  struct Progress {
    std::uint64_t arrived = 0;
    bool unwritten = false;
    bool overrun = false;
  };
  auto progress = std::make_shared<Progress>();
  // The body goes to the file as it arrives; past the manifest's size the
  // check cannot pass, so the transfer stops there.
  const auto take = [reply, file, progress, most] {
    if (progress->unwritten || progress->overrun) return;
    const QByteArray piece = reply->readAll();
    progress->arrived += static_cast<std::uint64_t>(piece.size());
    if (progress->arrived > most) {
      progress->overrun = true;
      return reply->abort();
    }
    if (file->write(piece) != piece.size()) {
      progress->unwritten = true;
      reply->abort();
    }
  };
  QObject::connect(reply, &QNetworkReply::readyRead, manager_.get(), take);
  QObject::connect(reply, &QNetworkReply::finished, manager_.get(),
                   [reply, file, progress, take, most, done = std::move(done)] {
                     reply->deleteLater();
                     take();
                     // A failed attempt lets go of its file before it answers: the answer
                     // may start the next attempt at once, and that one counts the room
                     // left in the folder.
                     const auto failed = [&](std::string why) {
                       file->remove();
                       done({std::nullopt, std::move(why), {}, {}});
                     };
                     if (progress->overrun)
                       return failed(Updates::cannotMatch("more than " + std::to_string(most), most));
                     if (!progress->unwritten && !file->flush()) progress->unwritten = true;
                     if (progress->unwritten)
                       return failed("could not write the download: " + file->errorString().toStdString());
                     Updates::Reply answer = answerOf(reply);
                     if (!answer.status) return failed(std::move(answer.error));
                     file->setAutoRemove(false);
                     answer.file = file->fileName().toStdString();
                     file->close();
                     done(std::move(answer));
                   });
  return true;
}
