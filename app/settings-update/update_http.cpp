#include "settings-update/update_http.hpp"

#include <QDir>
#include <QMetaObject>
#include <QTemporaryFile>

UpdateHttp::UpdateHttp(const PlaneEndpoint& endpoint, QString temporary, std::chrono::milliseconds deadline,
                       std::chrono::milliseconds headDeadline)
    : origin_(endpoint.origin),
      temporary_(std::move(temporary)),
      limits_{transferTimeout, headDeadline, deadline, httpsHeadCap},
      client_(std::make_unique<HttpsClient>(endpoint.trust)) {}

std::optional<std::string> UpdateHttp::address(std::string_view path) const {
  return HttpsClient::address(origin_ + std::string(path));
}

bool UpdateHttp::get(std::string_view path, std::function<void(Updates::Reply)> done) {
  const auto url = address(path);
  if (!url) return false;
  takeAnswer(*client_, {"GET", *url, {}, std::nullopt}, limits_, planeAnswerCap,
             [done = std::move(done)](PlaneBody taken) {
               if (taken.late) return done({std::nullopt, std::string(tooSlow), {}, {}});
               // The status when one came; the client's words only when none
               // did, so a 404 reads as the server's answer rather than the
               // client's wording of it. Past the cap the body is empty and
               // reads as no manifest.
               if (!taken.status) return done({std::nullopt, taken.error, {}, {}});
               done({*taken.status, {}, std::move(taken.body), {}});
             });
  return true;
}

bool UpdateHttp::download(std::string_view path, std::uint64_t most, std::function<void(Updates::Reply)> done) {
  const auto url = address(path);
  if (!url) return false;
  // Removed with the last holder unless handed over; hidden, as it lies in
  // the download folder until it is moved to its name there.
  QDir().mkpath(temporary_);
  auto file = std::make_shared<QTemporaryFile>(temporary_ + QStringLiteral("/.bramblecot-update-XXXXXX"));
  if (!file->open()) {
    QMetaObject::invokeMethod(
        &context_,
        [done = std::move(done), why = file->errorString().toStdString()] {
          done({std::nullopt, "could not write the download: " + why, {}, {}});
        },
        Qt::QueuedConnection);
    return true;
  }
  struct Progress {
    std::uint64_t arrived = 0;
    bool unwritten = false;
    bool overrun = false;
  };
  auto progress = std::make_shared<Progress>();
  // The body goes to the file as it arrives, a piece at a time; past the
  // manifest's size the check cannot pass, so the transfer stops there.
  const auto take = [file, progress, most](std::string_view piece) {
    progress->arrived += piece.size();
    if (progress->arrived > most) {
      progress->overrun = true;
      return false;
    }
    if (file->write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size())) {
      progress->unwritten = true;
      return false;
    }
    return true;
  };
  // An image may take as long as it keeps coming.
  HttpsLimits limits = limits_;
  limits.deadline.reset();
  client_->send({"GET", *url, {}, std::nullopt}, limits, take,
                [file, progress, most, done = std::move(done)](HttpsEnded ended) {
                  // A failed attempt lets go of its file before it answers: the answer
                  // may start the next attempt at once, and that one counts the room
                  // left in the folder.
                  const auto failed = [&](std::string why) {
                    file->remove();
                    done({std::nullopt, std::move(why), {}, {}});
                  };
                  if (progress->overrun) return failed(Updates::cannotMatch("more than " + std::to_string(most), most));
                  if (!progress->unwritten && !file->flush()) progress->unwritten = true;
                  if (progress->unwritten)
                    return failed("could not write the download: " + file->errorString().toStdString());
                  if (ended.how != HttpsEnded::How::answered || !ended.status) return failed(std::move(ended.words));
                  file->setAutoRemove(false);
                  Updates::Reply answer{ended.status, {}, {}, file->fileName().toStdString()};
                  file->close();
                  done(std::move(answer));
                });
  return true;
}
