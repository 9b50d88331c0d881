#include "tunnels/doors.hpp"

#include <utility>
#include <vector>

template <class T>
void Doors::change(T& field, T value, Field which) {
  if (field == value) return;
  field = std::move(value);
  // An observer may unobserve (itself or another) while being told.
  std::vector<Observer> told;
  told.reserve(observers_.size());
  for (const auto& [token, observer] : observers_) told.push_back(observer);
  for (const auto& observer : told) observer(which);
}

void Doors::setImporting(bool value) { change(importing_, value, Field::importing); }
void Doors::setShowingCode(bool value) { change(showingCode_, value, Field::showingCode); }
void Doors::setOpening(std::optional<std::string> value) { change(opening_, std::move(value), Field::opening); }
void Doors::setRenewing(std::optional<std::string> value) { change(renewing_, std::move(value), Field::renewing); }

std::size_t Doors::observe(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void Doors::unobserve(std::size_t token) { observers_.erase(token); }
