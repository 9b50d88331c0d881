/*
 * Every setter goes through change, which compares the new value with the stored one and, only
 * when they differ, stores it and tells the watchers which field changed.
 */
#include "tunnels/doors.hpp"

#include <utility>

template <class T>
void Doors::change(T& field, T value, Field which) {
  if (field == value) return;
  field = std::move(value);
  changed_.tell(which);
}

void Doors::setImporting(bool value) { change(importing_, value, Field::importing); }
void Doors::setShowingCode(bool value) { change(showingCode_, value, Field::showingCode); }
void Doors::setOpening(std::optional<std::string> value) { change(opening_, std::move(value), Field::opening); }
void Doors::setRenewing(std::optional<std::string> value) { change(renewing_, std::move(value), Field::renewing); }
