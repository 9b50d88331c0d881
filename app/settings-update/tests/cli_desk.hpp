// A daemon desk for the Settings tests: no daemon state, and each CLI
// install or removal request kept with its answer for the test to give.
#pragma once

#include "shell/daemon_desk.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CliDesk final : DaemonDesk {
  std::optional<Proto::State> none;
  std::optional<DaemonTrouble> calm;
  std::vector<std::string> asked;  // "install" or "remove", in order
  std::vector<std::function<void(Words)>> answers;
  void start() override {}
  const std::optional<Proto::State>& state() const override { return none; }
  const std::optional<DaemonTrouble>& trouble() const override { return calm; }
  const std::optional<DaemonTrouble>& faltering() const override { return calm; }
  std::vector<Proto::TunnelState> tunnels() const override { return {}; }
  std::vector<std::string> knownWifi() override { return {}; }
  void rememberNetworks(std::vector<Proto::Place>, std::function<void(Words)>) override {}
  void installCli(std::function<void(Words)> done) override {
    asked.push_back("install");
    answers.push_back(std::move(done));
  }
  void removeCli(std::function<void(Words)> done) override {
    asked.push_back("remove");
    answers.push_back(std::move(done));
  }
  void standDown(std::function<void()>) override {}
  std::size_t observe(std::function<void()>) override { return 0; }
  void unobserve(std::size_t) override {}
  void answer(std::size_t i, Words words = std::nullopt) { answers.at(i)(std::move(words)); }
};
