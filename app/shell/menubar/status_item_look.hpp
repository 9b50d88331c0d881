#pragma once
// What the menu-bar item shows and when, as plain functions and one small
// state machine, so the tray widget only paints and forwards clicks: the
// mark's picture from the tunnels, the breathing clock, the menu's entries
// and the version line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "proto/status.hpp"
#include "settings-update/updates.hpp"
#include "shell/menu_bar.hpp"
#include "shell/menubar/blocks.hpp"

namespace StatusLook {

// Side of the mark, in logical pixels.
inline constexpr double side = 18;

// What an image was drawn from.
struct Drawn {
  std::vector<Blocks::Lit> lit;
  std::vector<std::int64_t> slotNumbers;
  bool dark = false;
  bool operator==(const Drawn&) const = default;
};

// The first image, before the daemon has been heard: seven dim tiles, so
// the item shows a full 3×3 mark with two spare tiles.
Drawn first(bool dark);

// The mark's colours for the bar: the tiles' ground and the bar behind.
struct Colours {
  Blocks::RGB ground;
  Blocks::RGB behind;
};
Colours colours(bool harness, bool dark);

// The mark is coloured unless the user asked for greyscale, and only in
// harness mode or while some tunnel is up.
bool coloured(bool greyscale, bool harness, const std::vector<Blocks::Lit>& lit);

// The picture to paint in a side × side square whose y grows downwards.
struct Picture {
  std::vector<Blocks::Tile> tiles;
  double radius = 0;  // corner radius of every tile
  // A monochrome mark. The desktop does not recolour tray images, so its
  // tiles are already black (light bar) or white (dark bar) at their alpha.
  bool monochrome = true;
};
Picture picture(const Drawn& drawn, bool harness, bool greyscale, std::optional<double> blink);

// What a refresh sees of the daemon: nothing before it has answered.
struct Seen {
  std::vector<Blocks::Lit> lit;
  std::vector<std::int64_t> slotNumbers;
  bool anyUp = false;
};
Seen seen(const std::optional<Proto::State>& state, const std::vector<Proto::TunnelState>& tunnels);

// When the mark is drawn and whether it breathes. Breathing time counts
// frames of 1/30 s, not wall time, so a stalled event loop slows the breath
// instead of making it jump.
class Mark {
 public:
  static constexpr double frame = 1.0 / 30;

  struct Steps {
    bool startBreathing = false;  // start the frame timer
    bool stopBreathing = false;   // stop it
    bool draw = false;            // paint `drawn()` again
    bool operator==(const Steps&) const = default;
  };

  explicit Mark(bool dark) : drawn_(first(dark)) {}

  // One refresh: `showing` is whether the main window is on screen,
  // `stillness` the reduce-motion setting, `dark` the bar's darkness;
  // `seen` none when the tunnels are as the last refresh saw them.
  Steps refresh(std::optional<Seen> seen, bool showing, bool stillness, bool dark);
  // One frame of the timer; true when the mark must be painted again.
  bool frameTick();
  // Marks `drawn` as what the image now shows (a forced redraw).
  void redrawn(Drawn drawn) { drawn_ = std::move(drawn); }

  const Drawn& drawn() const { return drawn_; }
  bool breathing() const { return breathing_; }
  // Seconds of breathing shown so far, while breathing.
  std::optional<double> blink() const;
  double blinkAt() const { return blinkAt_; }

 private:
  Drawn drawn_;
  double blinkAt_ = 0;
  bool breathing_ = false;
  bool anyUp_ = false;
};

// ---- the menu ---------------------------------------------------------------

inline constexpr const char* quit = quitTitle;
inline constexpr const char* checkForUpdates = "Check for Updates…";
inline constexpr const char* settings = "Settings…";

// The update download as the version line reports it: the self-update
// model's own, so whether a new one may start is decided in one place.
using Fetch = Updates::Fetch;

struct VersionIn {
  std::string version;                       // this app's; "?" when unknown
  std::optional<std::string> newer;          // a newer published version
  std::optional<std::string> wanted;         // the daemon version shipped with the app
  std::optional<std::string> daemonVersion;  // as reported, when the daemon has answered
  Fetch fetch;
  bool manifestKnown = false;  // a published manifest has been read
};

// How the version line is marked, and its colour.
enum class Tone { label, go, accent, warn };

struct VersionFacts {
  std::string title;
  std::optional<std::string> mark;  // symbol name
  bool downloadable = false;        // choosing the line starts a download
  bool operator==(const VersionFacts&) const = default;
};

VersionFacts versionFacts(const VersionIn& in);
Tone tone(const std::optional<std::string>& mark);

// The menu, top to bottom.
struct Entry {
  enum class Kind { checkForUpdates, settings, separator, quit, version };
  Kind kind;
  std::string title;
  std::string shortcut;  // a key with the platform's command modifier; empty: none
  bool operator==(const Entry&) const = default;
};
std::vector<Entry> menu(const VersionFacts& facts);

// Where the menu's top-left corner goes. Under the icon, its left edge on
// the icon's, when the tray reports where the icon is (`icon` not empty);
// above the icon instead when the menu would not fit between the icon's
// bottom and the bottom of `screen` (a tray at the bottom of the screen).
// Without the icon's place, at `pointer`.
QPoint menuAt(const QRect& icon, QPoint pointer, QSize menu, const QRect& screen);

}  // namespace StatusLook
