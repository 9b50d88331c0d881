#pragma once
// The first-open page's turn between its setup page and its passphrase
// page: which page shows, whether the passphrase page takes room, the
// step the passphrase screen opens in and the word boxes' shared focus.
// Plain state over an injected timeline; the widgets draw it.

#include "passphrase/passphrase_step.hpp"
#include "visual/animation.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FirstOpenTurn {
 public:
  // The page turn eases out over this long, both ways.
  static constexpr double turning = 0.25;
  // A chosen page is laid at once and turns in this much later.
  static constexpr double turnInDelay = 0.06;
  // After Back, the hidden page keeps its room this long.
  static constexpr double collapseDelay = 0.3;

  explicit FirstOpenTurn(Motion::Timeline& timeline);
  FirstOpenTurn(const FirstOpenTurn&) = delete;
  FirstOpenTurn& operator=(const FirstOpenTurn&) = delete;

  // Told after every change, with the ease (seconds) when the change turns
  // the page.
  std::function<void(std::optional<double> ease)> changed;

  PassphraseStep mode() const { return mode_; }
  bool showing() const { return showing_; }
  bool laid() const { return laid_; }
  std::optional<int> focused() const { return focused_; }
  void setFocused(std::optional<int> index);

  // A tile: opens the passphrase page in `step`.
  void choose(PassphraseStep step);
  // Back (or Escape): turns to the setup page.
  void back();

 private:
  void tell(std::optional<double> ease);

  Motion::Timeline& timeline_;
  PassphraseStep mode_ = PassphraseStep::entering;
  bool showing_ = false;
  bool laid_ = false;
  std::optional<int> focused_;
  // The delayed steps are never cancelled while the page lives: a turn-in
  // or a collapse set before a later choice still runs, and the collapse
  // checks the page is still hidden.
  std::vector<std::unique_ptr<Motion::Ticket>> pending_;
};
