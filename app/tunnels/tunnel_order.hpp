#pragma once
// The one order of every tunnel list: purchased tunnels first, each group
// by title as the user's language sorts it, unless the user put the tunnels
// in an order of their own.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCollator>

#include "proto/status.hpp"

namespace Tunnel {

// `collator` compares titles (the pane passes the current locale's, case
// insensitive); equal titles fall back to the names' code points in NFC.
// The sort is stable. A manual order (an empty one too) lists the tunnels it
// names first, in its order, names of no tunnel skipped, then the rest in
// the default order.
std::vector<Proto::TunnelState> ordered(std::vector<Proto::TunnelState> tunnels,
                                        const std::optional<std::vector<std::string>>& manual,
                                        const QCollator& collator);

// The same order, kept from one list to the next: a status a second brings
// the same tunnels again (only their counters moved), and sorting a long
// list by title each time held the window's thread. A list whose tunnels
// have the same titles, names and groups in the same places as the last
// one, under the same manual order, takes the last one's order.
class Ordering {
 public:
  explicit Ordering(QCollator collator) : collator(std::move(collator)) {}
  std::vector<Proto::TunnelState> operator()(std::vector<Proto::TunnelState> tunnels,
                                             const std::optional<std::vector<std::string>>& manual);
  // The same order as places in `tunnels`, for a caller that reads the
  // list where it stands rather than a copy; held until the next call.
  const std::vector<std::size_t>& places(const std::vector<Proto::TunnelState>& tunnels,
                                         const std::optional<std::vector<std::string>>& manual);
  // How many lists were sorted anew rather than taking the kept order, and
  // how many of those compared titles (a manual order that names each
  // tunnel once is the order whatever their titles).
  std::size_t sorts() const { return sorted; }
  std::size_t collations() const { return collated; }

 private:
  struct Seen {
    std::string title;
    std::string name;
    bool issued = false;
    bool operator==(const Seen&) const = default;
  };
  QCollator collator;
  std::vector<Seen> seen;
  std::optional<std::vector<std::string>> seenManual;
  std::vector<std::size_t> order;
  std::size_t sorted = 0;
  std::size_t collated = 0;
};

// The collator the pane orders by: `locale`'s, ignoring case but not
// accents, digits compared one by one ("wg10" before "wg2").
QCollator titleCollator(const QLocale& locale = QLocale());

}  // namespace Tunnel
