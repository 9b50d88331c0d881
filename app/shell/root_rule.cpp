/*
 * Holds the root window's pure decisions: the page follows from whether setup is wanted and
 * whether accounts are held, a first-run frame is resized to its content's height with its top
 * edge fixed, and a theme is worn once on appearance and afterwards only on change.
 */
#include "shell/root_rule.hpp"

#include <algorithm>
#include <cmath>

namespace Root {

std::optional<Page> page(bool wantsSetup, std::optional<bool> accountsHeld) {
  if (wantsSetup) return Page::services;
  if (!accountsHeld) return std::nullopt;
  if (!*accountsHeld) return Page::firstOpen;
  return Page::tunnels;
}

std::optional<Page> page(const Services& services, const std::optional<DaemonTrouble>& faltering,
                         std::optional<bool> accountsHeld) {
  return page(services.wantsSetup(faltering), accountsHeld);
}

std::optional<Frame> fit(Page page, const Frame& current, double wanted) {
  if (page == Page::tunnels) return std::nullopt;
  // A height that is not a number asks for nothing; the least height holds.
  const double height = std::isfinite(wanted) ? std::max(std::ceil(wanted), fitLeastHeight) : fitLeastHeight;
  const double width = current.width <= fitLeastWidth ? fitLeastWidth : current.width;
  // Example: a 600-wide frame 700.4 high asked for 700.2 rounds to 701, within the slack, so
  // nothing; a frame narrower than 600 is widened even when its height already fits.
  if (std::abs(current.height - height) <= fitSlack && current.width >= fitLeastWidth) return std::nullopt;
  return Frame{current.x, current.y, width, height};
}

bool isMainWindow(std::string_view id) { return id.starts_with(windowId); }

std::optional<ThemeChoice> Wearing::appear(ThemeChoice stored) {
  worn_ = stored;
  return stored;
}

std::optional<ThemeChoice> Wearing::changed(ThemeChoice now) {
  // Until appear has run nothing is worn, so changes before the window first shows are ignored.
  if (!worn_ || *worn_ == now) return std::nullopt;
  worn_ = now;
  return now;
}

}  // namespace Root
