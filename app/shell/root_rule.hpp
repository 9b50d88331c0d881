#pragma once
// The main window's decisions, apart from its widgets: which page the root
// shows, how the window is fitted to the first-run pages, the replaced menu
// commands, and when a theme is worn.

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "link/trouble.hpp"
#include "shell/menu_bar.hpp"
#include "settings-update/services.hpp"
#include "settings-update/theme_choice.hpp"

namespace Root {

enum class Page { services, firstOpen, tunnels };

// The services gate while setup is wanted for the latest failure (recorded
// at once, not the settled trouble); else the first-run page while no
// account is held; else the tunnels. `accountsHeld` is none until the
// account store has first answered; the page then waits (none: the window
// shows its backdrop only), so the first-run page never flashes over
// accounts that are held.
std::optional<Page> page(bool wantsSetup, std::optional<bool> accountsHeld);
std::optional<Page> page(const Services& services, const std::optional<DaemonTrouble>& faltering,
                         std::optional<bool> accountsHeld);

// A window frame in screen coordinates, y growing downward.
struct Frame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Frame&) const = default;
};

// The first-run pages fit the window to the height their content wants.
inline constexpr double fitLeastHeight = 620;  // the window's minimum height
inline constexpr double fitLeastWidth = 600;   // wider than the 560 minimum
inline constexpr double fitSlack = 1;          // height differences up to this are left alone

// The frame `fit` gives a window with frame `current` when the page asks
// for `wanted`; nothing when it stays as it is. The top edge stays put.
// (The window then fits the screen's room as every window does, and the
// page scrolls for what the room cannot hold.)
std::optional<Frame> fit(Page page, const Frame& current, double wanted);

// The main window's fixed figures.
inline constexpr const char* windowId = "tunnels";
inline constexpr const char* windowTitle = "Bramblecot";
inline constexpr double minimumWidth = 560;
inline constexpr double minimumHeight = 620;
// Windows whose id begins with this are the main window.
bool isMainWindow(std::string_view id);

// The four commands the app puts in place of the standard ones.
enum class Command { addTunnel, open, quit, settings };
struct CommandEntry {
  Command command;
  std::string_view title;
  std::string_view shortcut;  // in Qt's portable key-sequence text
};
inline constexpr std::array<CommandEntry, 4> commands{{
    {Command::addTunnel, "Add Tunnel\u2026", "Ctrl+N"},
    {Command::open, "Open\u2026", "Ctrl+O"},
    {Command::quit, quitTitle, "Ctrl+Q"},
    {Command::settings, "Settings\u2026", "Ctrl+,"},
}};

// Decides when the theme is applied: once when the window first appears
// (with the stored value), then only on a change of the value. Until then
// the app wears the desktop's look, as the System choice does.
class Wearing {
 public:
  // The choice to wear now, or nothing.
  std::optional<ThemeChoice> appear(ThemeChoice stored);
  std::optional<ThemeChoice> changed(ThemeChoice now);
  // Whether a change of the desktop's preferred scheme shows: nothing is
  // worn yet, or the System choice is.
  bool followsDesktop() const { return !worn_ || *worn_ == ThemeChoice::system; }

 private:
  std::optional<ThemeChoice> worn_;
};

}  // namespace Root
