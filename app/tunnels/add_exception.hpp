#pragma once
// The "Except on" picker's logic: which networks it offers a tunnel (the one
// this machine is on, and the ones it has been on, not yet excepted), the
// menu's lines, and the help text. The widget draws a pill and pops the
// lines; choosing one calls `add` with the place exactly as it was given.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proto/policy.hpp"
#include "visual/symbol_names.hpp"

struct AddException {
  static constexpr const char* title = "Except on";
  static constexpr const char* symbol = Symbols::plus;
  static constexpr const char* accessibleName = "Add an exception";
  static constexpr const char* currentSuffix = "  \u00b7  current network";

  // The places on offer, built afresh on every use.
  struct Offer {
    std::vector<Proto::Place> current;  // none or the current network
    std::vector<Proto::Place> wifi;
    std::vector<Proto::Place> wired;
    bool empty() const { return current.empty() && wifi.empty() && wired.empty(); }
  };

  // One line of the popped menu.
  struct Line {
    enum class Kind { item, header, separator };
    Kind kind = Kind::item;
    std::string title;   // item and header
    std::string symbol;  // item only
    Proto::Place place;  // item only
  };

  Proto::TunnelPolicy policy;  // only its exceptions are read
  std::optional<Proto::Place> here;
  std::vector<Proto::Place> known;
  std::function<void(const Proto::Place&)> add;

  Offer offer() const;
  std::vector<Line> lines() const;
  bool enabled() const { return !offer().empty(); }
  // The tooltip: why nothing is on offer, or what the button does.
  std::string help() const;

  // Sorts by the words lower-cased, then by the words as they stand; equal
  // words keep their order.
  static void sortByWords(std::vector<Proto::Place>& places);
};
