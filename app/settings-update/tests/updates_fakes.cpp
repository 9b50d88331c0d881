/*
 * Queues every request the model makes instead of sending it, so a test decides when and how each
 * is answered. The shared Requests record is the only state, held by both the test and each
 * FakeNetwork. Both get and download go through take, which refuses while `formable` is false and
 * otherwise logs the path in `sent` and appends a Call to `waiting`. The callback is handed the
 * reply only when answer (or the test) pops that Call.
 */
#include "updates_fakes.hpp"

#include <nlohmann/json.hpp>

namespace updatestest {

void Requests::answer(Updates::Reply reply) {
  // The call is popped before its callback runs, so any request the callback makes queues behind
  // the rest instead of being removed in its place.
  auto call = std::move(waiting.front());
  waiting.pop_front();
  call.done(std::move(reply));
}

bool FakeNetwork::get(std::string_view path, std::function<void(Updates::Reply)> done) {
  return take(path, false, 0, std::move(done));
}

bool FakeNetwork::download(std::string_view path, std::uint64_t most, std::function<void(Updates::Reply)> done) {
  return take(path, true, most, std::move(done));
}

bool FakeNetwork::take(std::string_view path, bool download, std::uint64_t most,
                       std::function<void(Updates::Reply)> done) {
  if (!requests_->formable) return false;
  requests_->sent.emplace_back(path);
  // For a get `most` stays 0.
  requests_->waiting.push_back({std::string(path), download, std::move(done), most});
  return true;
}

std::unique_ptr<Updates> fakeUpdates(std::shared_ptr<Requests> requests, seams::Executor main) {
  // The background executor discards every job it is given.
  return std::make_unique<Updates>(std::make_unique<FakeNetwork>(std::move(requests)), Updates::Installer{},
                                   Updates::Desktop{}, std::move(main), [](std::function<void()>) {});
}

void makeKnown(Updates& updates, Requests& requests, const Updates::Manifest& manifest) {
  // The running version is empty. The answer is given straight away, which needs check to have
  // queued its request by the time it returns.
  updates.check("", [](Updates::Checked) {});
  const nlohmann::json body{{"version", manifest.version}, {"bytes", manifest.bytes}, {"sha256", manifest.sha256}};
  requests.answer({200, {}, body.dump(), {}});
}

}  // namespace updatestest
