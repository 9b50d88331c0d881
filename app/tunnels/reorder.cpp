/*
 * Works out a row drag from the held id, its translation and the frames. `landing` counts the
 * other rows whose frame centre lies above the held row's moved centre. `shift`, `Shifts::at` and
 * `settled` all compare that slot with the held row's index among the others. `Shifts` does the
 * lookups once, so each row's offset becomes plain index arithmetic.
 */
#include "tunnels/reorder.hpp"

#include <algorithm>

namespace {

std::optional<std::size_t> firstIndex(const std::vector<std::string>& ids, const std::string& id) {
  const auto found = std::find(ids.begin(), ids.end(), id);
  if (found == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(found - ids.begin());
}

std::vector<std::string> without(const std::vector<std::string>& ids, const std::string& id) {
  std::vector<std::string> out;
  for (const std::string& one : ids) {
    if (one != id) out.push_back(one);
  }
  return out;
}

}  // namespace

// Example: rows a, b and c have centres 10, 60 and 110, and a is held with translation 70. Its
// centre is then 80; only b's 60 lies above it, so the slot is 1.
std::optional<std::size_t> Reorder::landing(const std::vector<std::string>& ids) const {
  if (!held || frames.empty()) return std::nullopt;
  const auto heldFrame = frames.find(*held);
  if (heldFrame == frames.end()) return std::nullopt;
  const double centre = heldFrame->second.center().y() + translation;
  std::size_t slot = 0;
  for (const std::string& id : ids) {
    if (id == *held) continue;
    const auto frame = frames.find(id);
    if (frame != frames.end() && frame->second.center().y() < centre) ++slot;
  }
  return slot;
}

double Reorder::shift(const std::string& id, const std::vector<std::string>& ids) const {
  if (!held || id == *held) return 0;
  const std::optional<std::size_t> slot = landing(ids);
  if (!slot) return 0;
  const double height = frames.at(*held).height();
  const std::optional<std::size_t> from = firstIndex(ids, *held);
  const std::optional<std::size_t> at = firstIndex(ids, id);
  if (!from || !at) return 0;
  const std::optional<std::size_t> among = firstIndex(without(ids, *held), id);
  if (!among) return 0;
  // A row above the start moves down once the slot reaches it, and a row below moves up while the
  // slot passes it. With a held at index 0 and slot 1, b (index 1, among 0) gets
  // -(height+spacing).
  if (*at < *from && *among >= *slot) return height + spacing;
  if (*at > *from && *among < *slot) return -(height + spacing);
  return 0;
}

Reorder::Shifts Reorder::shifts(const std::vector<std::string>& ids) const {
  Shifts out;
  if (!held) return out;
  out.slot = landing(ids);
  out.from = firstIndex(ids, *held);
  if (out.slot && out.from) out.step = frames.at(*held).height() + spacing;
  return out;
}

double Reorder::Shifts::at(std::size_t index) const {
  if (!from || !slot || index == *from) return 0;
  // Its index among the other rows.
  const std::size_t among = index < *from ? index : index - 1;
  if (index < *from && among >= *slot) return step;
  if (index > *from && among < *slot) return -step;
  return 0;
}

std::vector<std::string> Reorder::settled(const std::vector<std::string>& ids) const {
  const std::optional<std::size_t> slot = landing(ids);
  if (!held || !slot) return ids;
  std::vector<std::string> out = without(ids, *held);
  // The min keeps the insert inside the list even if the slot counts more rows than remain.
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(std::min(*slot, out.size())), *held);
  return out;
}

void Reorder::drag(const std::string& id, double moved) {
  // Grabbing a different row makes it the held one. `translation` then takes `moved` in either
  // case.
  if (held != id) {
    held = id;
    translation = 0;
  }
  translation = moved;
}
