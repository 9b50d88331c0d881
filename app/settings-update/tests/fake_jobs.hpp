#pragma once
// The system side of the background services, scripted: the job's state,
// the words each request answers, and answers held until released.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings-update/services.hpp"

namespace servicestest {

struct FakeJobs final : Services::Jobs {
  Services::Engine engineState = Services::Engine::running;
  bool legacy = false;
  std::optional<std::string> restartWords;
  std::optional<std::string> loginWords;
  bool loginItem = false;
  int restarts = 0;
  int loginAsks = 0;
  int installs = 0;
  int loginItemsOpened = 0;
  std::optional<std::string> installWords;
  Services::Engine engine() override { return engineState; }
  bool legacyJob() override { return legacy; }
  // Answers at once unless held; held answers wait in `waiting` with the
  // words they would have had, until released.
  bool hold = false;
  std::vector<std::pair<Services::Answer, std::optional<std::string>>> waiting;
  void answer(Services::Answer answer, std::optional<std::string> words) {
    if (!hold) return answer(std::move(words));
    waiting.emplace_back(std::move(answer), std::move(words));
  }
  // Answers the oldest held request, with its own words or with `words`.
  void release() { release(waiting.front().second); }
  void release(std::optional<std::string> words) {
    auto answer = std::move(waiting.front().first);
    waiting.erase(waiting.begin());
    answer(std::move(words));
  }
  void enroll(Services::Answer done) override {
    ++installs;
    answer(std::move(done), installWords);
  }
  std::optional<std::string> openLoginItems() override {
    ++loginItemsOpened;
    return std::nullopt;
  }
  // Counted as restarts: an unregistering is only ever a restart's first half.
  void withdraw(Services::Answer done) override {
    ++restarts;
    answer(std::move(done), restartWords);
  }
  std::optional<std::string> openAtLogin() override {
    ++loginAsks;
    return loginWords;
  }
  bool opensAtLogin() override { return loginItem; }
};

}  // namespace servicestest
