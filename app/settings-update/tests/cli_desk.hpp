// A daemon desk for the Settings tests: no daemon state, and each CLI
// install or removal request kept with its answer for the test to give.
#pragma once

#include "link/still_desk.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CliDesk final : StillDesk {
  std::vector<std::string> asked;  // "install" or "remove", in order
  std::vector<std::function<void(Words)>> answers;
  void installCli(std::function<void(Words)> done) override {
    asked.push_back("install");
    answers.push_back(std::move(done));
  }
  void removeCli(std::function<void(Words)> done) override {
    asked.push_back("remove");
    answers.push_back(std::move(done));
  }
  void answer(std::size_t i, Words words = std::nullopt) { answers.at(i)(std::move(words)); }
};
