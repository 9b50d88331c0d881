/*
 * Builds what an add-exception menu offers from the current place, the known places and the tunnel
 * policy's exception list. offer splits the places not yet excepted into the current one, Wi-Fi
 * and wired, drops repeats of the current place, and sorts both groups by their words. lines lays
 * these out as items with headers and separators, and help explains the state when nothing is
 * offered.
 */
#include "tunnels/add_exception.hpp"

#include <algorithm>

#include "unicode/unicode.hpp"

namespace {

bool excepted(const Proto::TunnelPolicy& policy, const Proto::Place& place) {
  return std::any_of(policy.except.begin(), policy.except.end(),
                     [&](const Proto::Place& listed) { return listed.same(place); });
}

// Composed, so that canonically equivalent words order as one; byte order of
// UTF-8 is code point order.
std::string composed(const std::string& text) { return unicode::nfc(text).value_or(text); }

std::string symbolOf(const Proto::Place& place) { return place.ssid ? Symbols::wifi : Symbols::cableConnector; }

}  // namespace

AddException::Offer AddException::offer() const {
  Offer out;
  if (here && !excepted(policy, *here)) out.current.push_back(*here);
  // A known place with neither an ssid nor a network ends up in no group.
  for (const Proto::Place& place : known) {
    if (excepted(policy, place)) continue;
    // The current place is offered once, at the top, and never again within a group.
    if (here && here->same(place)) continue;
    // An ssid makes a Wi-Fi place even when it is empty.
    if (place.ssid) {
      out.wifi.push_back(place);
    } else if (place.network) {
      out.wired.push_back(place);
    }
  }
  sortByWords(out.wifi);
  sortByWords(out.wired);
  return out;
}

void AddException::sortByWords(std::vector<Proto::Place>& places) {
  struct Keyed {
    std::string lowered;
    std::string standing;
    Proto::Place place;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(places.size());
  for (Proto::Place& place : places) {
    const std::string words = place.words();
    // Both keys are computed before the place is moved into the entry, because words() reads it.
    keyed.push_back({composed(unicode::lower_full(words)), composed(words), std::move(place)});
  }
  // Case-folded order decides first, then the composed original breaks ties, so words that differ
  // only in case still sort in a fixed order. stable_sort keeps input order for words equal in
  // both keys.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.lowered != b.lowered) return a.lowered < b.lowered;
    return a.standing < b.standing;
  });
  places.clear();
  for (Keyed& one : keyed) places.push_back(std::move(one.place));
}

std::vector<AddException::Line> AddException::lines() const {
  const Offer offered = offer();
  std::vector<Line> out;
  for (const Proto::Place& place : offered.current) {
    out.push_back({Line::Kind::item, place.words() + currentSuffix, symbolOf(place), place});
  }
  const auto group = [&](const std::vector<Proto::Place>& places, const char* header, const char* symbol) {
    if (places.empty()) return;
    // A separator goes only after something already listed, never first.
    if (!out.empty()) out.push_back({Line::Kind::separator, {}, {}, {}});
    out.push_back({Line::Kind::header, header, {}, {}});
    for (const Proto::Place& place : places) out.push_back({Line::Kind::item, place.words(), symbol, place});
  };
  group(offered.wifi, "Wi-Fi", Symbols::wifi);
  group(offered.wired, "Wired", Symbols::cableConnector);
  return out;
}

std::string AddException::help() const {
  // The messages are tried in this order, so a non-empty known list is explained before a missing
  // current network.
  if (enabled()) return "Add an exception";
  if (!known.empty()) return "Everywhere this Mac has been is already in the exceptions list";
  if (!here) return "No network here, and no previous networks found on this Mac";
  return "The current network is already excepted, and this Mac has no previous networks";
}
