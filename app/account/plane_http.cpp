#include "account/plane_http.hpp"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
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

PlaneHttp::PlaneHttp(const PlaneEndpoint& endpoint, std::chrono::milliseconds timeout)
    : tls_(planeTls(endpoint)), manager_(std::make_unique<QNetworkAccessManager>()) {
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
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
    // Answered on a later turn, as every other outcome is.
    QMetaObject::invokeMethod(manager_.get(), [done = std::move(done)] { done(std::nullopt); },
                              Qt::QueuedConnection);
    return;
  }
  QNetworkRequest built = planeRequest(url, tls_);
  if (request.bearer)
    built.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray(request.bearer->view().data(),
                                                                            static_cast<qsizetype>(request.bearer->view().size())));
  QByteArray body;
  if (request.json) {
    built.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    body = QByteArray(request.json->data(), static_cast<qsizetype>(request.json->size()));
  }
  QNetworkReply* reply = nullptr;
  if (request.method == "GET")
    reply = manager_->get(built);
  else if (request.method == "POST")
    reply = manager_->post(built, body);
  else
    reply = manager_->sendCustomRequest(built, QByteArray::fromStdString(request.method), body);
  QObject::connect(reply, &QNetworkReply::finished, manager_.get(), [reply, done = std::move(done)]() mutable {
    reply->deleteLater();
    // Let go of what the caller's callback holds as soon as it has run.
    const Done answer = std::move(done);
    // 401, 404 and 409 come as reply errors too, but they are answers; only
    // a missing status means nothing was heard.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return answer(std::nullopt);
    const QByteArray bytes = reply->readAll();
    answer(PlaneAnswered{status.toInt(), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))});
  });
}
