#pragma once
// What the pane's notice says while the daemon cannot be used, and which
// buttons it offers: the remedy comes from the socket's health and, only
// when the answer needs them, the daemon job's state and the older
// installer's job file.

#include <optional>
#include <string>
#include <vector>

#include "link/trouble.hpp"
#include "settings-update/services.hpp"

struct TroubleNotice {
  struct Act {
    std::string title;
    Services::Offer offer;
    bool operator==(const Act&) const = default;
  };

  std::string text;
  std::vector<Act> acts;
  bool operator==(const TroubleNotice&) const = default;

  static std::optional<Services::Remedy> remedy(const DaemonTrouble& trouble, const Services& services);
  // By the remedy first, then by the trouble.
  static std::string words(const std::optional<Services::Remedy>& remedy, const DaemonTrouble& trouble);
  // The buttons of the remedy's offer; installing offers none here.
  static std::vector<Act> actsFor(const std::optional<Services::Remedy>& remedy);
  static TroubleNotice of(const DaemonTrouble& trouble, const Services& services);
};
