#include "account/plane_http.hpp"

#include <QLoggingCategory>
#include <QString>

Q_LOGGING_CATEGORY(planeLog, "plane")

void planeLogLine(std::string_view line) {
  qCWarning(planeLog).noquote() << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

void takeAnswer(HttpsClient& client, HttpsRequest request, HttpsLimits limits, std::size_t most,
                std::function<void(PlaneBody)> done) {
  auto taken = std::make_shared<PlaneBody>();
  const auto take = [taken, most](std::string_view piece) {
    // The first piece that would pass the cap is enough to know.
    if (taken->body.size() + piece.size() <= most) {
      taken->body += piece;
      return true;
    }
    taken->tooLarge = true;
    taken->body.clear();
    taken->body.shrink_to_fit();
    return false;
  };
  client.send(std::move(request), limits, take, [taken, done = std::move(done)](HttpsEnded ended) {
    using How = HttpsEnded::How;
    taken->status = ended.status;
    taken->late = ended.how == How::late;
    taken->headRefused = ended.how == How::headTooLarge || ended.how == How::headLate;
    if (ended.how != How::answered && ended.how != How::stopped) {
      taken->status.reset();
      taken->body.clear();
      taken->error = std::move(ended.words);
    }
    done(std::move(*taken));
  });
}

PlaneHttp::PlaneHttp(const PlaneEndpoint& endpoint, std::chrono::milliseconds timeout,
                     std::chrono::milliseconds deadline, std::chrono::milliseconds headDeadline)
    : limits_{timeout, headDeadline, deadline, httpsHeadCap}, client_(std::make_unique<HttpsClient>(endpoint.trust)) {}

void PlaneHttp::send(PlaneRequest request, Done done) {
  // An address that is not https:// is refused by the client, and comes
  // back as no answer on a later turn, as every other outcome does.
  HttpsRequest sent{request.method, request.url, {}, std::nullopt};
  if (request.bearer) sent.headers.push_back("Authorization: Bearer " + std::string(request.bearer->view()));
  if (request.json) {
    sent.headers.emplace_back("Content-Type: application/json");
    sent.body = *request.json;
  }
  const std::string asked = request.method + " " + request.url;
  takeAnswer(*client_, std::move(sent), limits_, planeAnswerCap,
             [asked, done = std::move(done)](PlaneBody taken) mutable {
               // Let go of what the caller's callback holds as soon as it has run.
               const Done answer = std::move(done);
               // A header refused is no answer, but the client's words for
               // that ("no answer from the plane") do not say what was wrong.
               if (taken.headRefused) planeLogLine(asked + ": " + taken.error);
               // 401, 404 and 409 are answers; only a missing status, or
               // one that came too slowly, means nothing was heard. An
               // answer past the cap keeps its status and loses its body,
               // so it reads as one that could not be read.
               if (!taken.status || taken.late) return answer(std::nullopt);
               answer(PlaneAnswered{*taken.status, std::move(taken.body)});
             });
}
