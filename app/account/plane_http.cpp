#include "account/plane_http.hpp"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(planeLog, "plane")

void planeLogLine(std::string_view line) {
  qCWarning(planeLog).noquote() << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

QSslConfiguration planeTls(const PlaneEndpoint& endpoint) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (endpoint.trust)
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(*endpoint.trust), QSsl::Pem,
                                                    QSslCertificate::PatternSyntax::FixedString));
  return tls;
}

QNetworkRequest planeRequest(const QUrl& url, const QSslConfiguration& tls) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setSslConfiguration(tls);
  return request;
}

namespace {

// What Qt may hold of an answer before it is read: it stops reading from
// the socket there, so a fast server cannot outrun a slow reader.
constexpr qint64 readBuffer = 256 * 1024;

}  // namespace

void takeAnswer(QNetworkReply* reply, QObject* context, std::chrono::milliseconds deadline, qsizetype most,
                std::function<void(PlaneBody)> done) {
  auto taken = std::make_shared<PlaneBody>();
  reply->setReadBufferSize(readBuffer);
  const auto take = [reply, taken, most] {
    if (taken->tooLarge || taken->late) return;
    // One byte past the cap is enough to know.
    taken->body += reply->read(std::min<qint64>(reply->bytesAvailable(), most + 1 - taken->body.size()));
    if (taken->body.size() <= most) return;
    taken->tooLarge = true;
    taken->body.clear();
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::readyRead, context, take);
  QTimer::singleShot(deadline, reply, [reply, taken] {
    taken->late = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, taken, take, done = std::move(done)] {
    reply->deleteLater();
    take();
    taken->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) taken->error = reply->errorString();
    done(std::move(*taken));
  });
}

PlaneHttp::PlaneHttp(const PlaneEndpoint& endpoint, std::chrono::milliseconds timeout,
                     std::chrono::milliseconds deadline)
    : tls_(planeTls(endpoint)), deadline_(deadline), manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  manager_->setTransferTimeout(static_cast<int>(timeout.count()));
}

PlaneHttp::~PlaneHttp() {
  // Requests still out end unanswered: their callers may be gone.
  for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
  }
}

void PlaneHttp::send(PlaneRequest request, Done done) {
  const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  // Signatures and sessions never go in the clear, whatever the origin.
  if (!url.isValid() || url.isRelative() || url.host().isEmpty() || url.scheme() != QLatin1String("https")) {
    // Answered on a later turn, as every other outcome is.
    QMetaObject::invokeMethod(
        manager_.get(), [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
    return;
  }
  QNetworkRequest built = planeRequest(url, tls_);
  if (request.bearer)
    built.setRawHeader("Authorization",
                       QByteArray("Bearer ") + QByteArray(request.bearer->view().data(),
                                                          static_cast<qsizetype>(request.bearer->view().size())));
  QByteArray body;
  if (request.json) {
    built.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    body = QByteArray(request.json->data(), static_cast<qsizetype>(request.json->size()));
  }
  QNetworkReply* reply = nullptr;
  if (request.method == "GET") reply = manager_->get(built);
  else if (request.method == "POST") reply = manager_->post(built, body);
  else reply = manager_->sendCustomRequest(built, QByteArray::fromStdString(request.method), body);
  takeAnswer(reply, manager_.get(), deadline_, planeAnswerCap, [done = std::move(done)](PlaneBody taken) mutable {
    // Let go of what the caller's callback holds as soon as it has run.
    const Done answer = std::move(done);
    // 401, 404 and 409 come as reply errors too, but they are answers; only
    // a missing status, or one that came too slowly, means nothing was
    // heard. An answer past the cap keeps its status and loses its body, so
    // it reads as one that could not be read.
    if (!taken.status.isValid() || taken.late) return answer(std::nullopt);
    answer(PlaneAnswered{taken.status.toInt(), taken.body.toStdString()});
  });
}
