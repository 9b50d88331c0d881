#include "shell/account.hpp"

#include <algorithm>

std::size_t Keys::observe(std::function<void()> observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void Keys::unobserve(std::size_t token) { observers_.erase(token); }

void Keys::hold(std::vector<std::string> accounts) {
  std::sort(accounts.begin(), accounts.end());
  accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());
  if (accounts == accounts_) return;
  accounts_ = std::move(accounts);
  std::vector<std::function<void()>> told;
  for (const auto& [token, observer] : observers_) told.push_back(observer);
  for (const auto& observer : told) observer();
}

void Plane::answer(const std::vector<Proto::TunnelState>&) {
  ++answered;
  if (keys_.accounts().empty()) return;
}
