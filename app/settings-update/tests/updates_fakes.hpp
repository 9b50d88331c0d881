#pragma once
// A stand-in for the self-update model's network in unit tests: requests
// wait until the test answers them, and a manifest can be made known
// without any event loop.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings-update/updates.hpp"

namespace updatestest {

struct Requests {
  struct Call {
    std::string path;
    bool download;
    std::function<void(Updates::Reply)> done;
    std::uint64_t most = 0;  // a download: the bytes it may take
  };
  std::deque<Call> waiting;
  std::vector<std::string> sent;  // every path asked for, in order
  bool formable = true;           // false: no address can be formed

  // Answers the oldest waiting request.
  void answer(Updates::Reply reply);
};

class FakeNetwork final : public Updates::Network {
 public:
  explicit FakeNetwork(std::shared_ptr<Requests> requests) : requests_(std::move(requests)) {}
  bool get(std::string_view path, std::function<void(Updates::Reply)> done) override;
  bool download(std::string_view path, std::uint64_t most, std::function<void(Updates::Reply)> done) override;

 private:
  bool take(std::string_view path, bool download, std::uint64_t most, std::function<void(Updates::Reply)> done);
  std::shared_ptr<Requests> requests_;
};

// A model over a fake network, no installer and no desktop.
std::unique_ptr<Updates> fakeUpdates(std::shared_ptr<Requests> requests, seams::Executor main);

// Runs a check answered with `manifest`, so that `latest` holds it.
void makeKnown(Updates& updates, Requests& requests, const Updates::Manifest& manifest);

}  // namespace updatestest
