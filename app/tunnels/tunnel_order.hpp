#pragma once
// The one order of every tunnel list: purchased tunnels first, each group
// by title as the user's language sorts it, unless the user put the tunnels
// in an order of their own.

#include <optional>
#include <string>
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

// The collator the pane orders by: `locale`'s, ignoring case but not
// accents, digits compared one by one ("wg10" before "wg2").
QCollator titleCollator(const QLocale& locale = QLocale());

}  // namespace Tunnel
