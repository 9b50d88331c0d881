#pragma once
// One small badge in a tunnel card's header.

#include <optional>
#include <string>

struct CardBadge {
  std::string symbol;               // a system symbol name; empty for none
  std::string says;                 // what the badge means, for help and accessibility
  std::optional<std::string> word;  // a short word shown instead of the symbol

  // Badges are listed by this: the word when there is one, else the symbol.
  const std::string& id() const { return word ? *word : symbol; }
  bool operator==(const CardBadge&) const = default;
};
