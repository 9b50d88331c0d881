#pragma once
// The tunnels pane's state: what the main window's tunnels page remembers,
// the list it shows, the keyboard, the picked and open card and its timed
// highlight, switching, raising and removing tunnels, and the history poll
// that feeds the status panel. Plain C++ on the main thread; the widgets draw
// it and forward events. Time comes from the injected timeline.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCollator>
#include <QList>
#include <QRectF>
#include <QUrl>

#include "account/privacy_state.hpp"
#include "observers/observers.hpp"
#include "observers/lifetime.hpp"
#include "link/daemon_face.hpp"
#include "seams/seams.hpp"
#include "seams/timeline.hpp"
#include "proto/policy.hpp"
#include "proto/status.hpp"
#include "account/plane.hpp"
#include "defaults/defaults.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/doors.hpp"
#include "status/status_reading.hpp"
#include "tunnels/raised.hpp"
#include "visual/plate.hpp"

// The pending "carrying everything" alert: both are tunnel titles as shown.
struct RouteHeldBy {
  std::string holder;
  std::string wanted;
  bool operator==(const RouteHeldBy&) const = default;
};

// The pane's timed highlight of one card. Every raise makes a new aim, even
// of the same card with the same tone, so it shows again.
struct Aim {
  static constexpr double hold = 6.0;  // seconds on show

  Raised tone = Raised::note;
  std::string row;  // the tunnel's name
  seams::Instant at;
  std::uint64_t stamp = 0;  // tells apart two raises at the same instant
  bool operator==(const Aim&) const = default;
};

// One of the pane's three alerts: its title, its plain-text message, and the
// field that its dismissal clears.
struct PaneAlert {
  enum class Kind { refused, routeHeld, missing };
  Kind kind;
  std::string title;
  std::string message;
  bool operator==(const PaneAlert&) const = default;
};

class TunnelsPane {
 public:
  static constexpr const char* orderKey = "tunnelOrder";
  static constexpr const char* renewWords = "Renewing a term is the next piece of work in this window.";
  static constexpr const char* restingPlateHeightKey = "restingPlateHeight";
  // Seconds between the end of one history pass and the start of the next.
  static constexpr double historyPause = 15.0;

  enum class Field {
    appActive,
    covered,
    shut,
    routeHeld,
    opened,
    picked,
    keyboard,
    showingStatus,
    showingPolicy,
    editingTunnel,
    refused,
    missing,
    aim,
    openedByPress,
    plateFrame,
    restingPlateHeight,
    pencilFrame,
    scrollFrame,
    order,
    policies,
    known,
  };
  using Changed = Observers<Field>;

  enum class Key { down, up, enter, space, escape };

  struct Parts {
    DaemonFace& daemon;
    Keys& keys;
    Plane& plane;
    Doors& doors;
    Defaults& defaults;
    seams::Timeline& timeline;  // outlives the pane
    bool appActive = false;     // whether the application is active at creation
    QCollator collator;         // orders titles; the app passes the current locale's
    // The app's one-second beat, which the shown pane follows so that the
    // times it counts from a date move while the report stands still;
    // none: they move with the reports alone. Outlives the pane.
    Observers<>* seconds = nullptr;
  };

  explicit TunnelsPane(Parts parts);
  TunnelsPane(const TunnelsPane&) = delete;
  TunnelsPane& operator=(const TunnelsPane&) = delete;

  // `told` runs after each change of the field it names, while the watch
  // is held.
  [[nodiscard]] Changed::Watch watch(std::function<void(Field)> told) { return changed_.watch(std::move(told)); }

  // The one list every part of the pane works on: the daemon's tunnels in
  // display order, or the last list shown while the daemon does not answer.
  std::vector<Proto::TunnelState> tunnels() const;
  // What the status panel shows, in the pane's order.
  StatusReading status() const;
  // The same, from `tunnels` as tunnels() gave it, for a caller that holds
  // it: each reading of the list sorts it anew.
  StatusReading status(const std::vector<Proto::TunnelState>& tunnels) const;

  // --- Fields.
  bool appActive() const { return appActive_; }
  bool covered() const { return covered_; }
  bool shut() const { return shut_; }
  const std::optional<RouteHeldBy>& routeHeld() const { return routeHeld_; }
  const std::optional<std::string>& opened() const { return opened_; }
  const std::optional<std::string>& picked() const { return picked_; }
  bool keyboard() const { return keyboard_; }
  bool showingStatus() const { return showingStatus_; }
  bool showingPolicy() const { return showingPolicy_; }
  const std::optional<std::string>& editingTunnel() const { return editingTunnel_; }
  const std::optional<std::string>& refused() const { return refused_; }
  const std::optional<std::string>& missing() const { return missing_; }
  const std::optional<Aim>& aim() const { return aim_; }
  const std::optional<std::string>& openedByPress() const { return openedByPress_; }
  const QRectF& plateFrame() const { return plateFrame_; }
  double restingPlateHeight() const { return restingPlateHeight_; }
  const QRectF& pencilFrame() const { return pencilFrame_; }
  const QRectF& scrollFrame() const { return scrollFrame_; }
  const std::optional<std::vector<std::string>>& order() const { return order_; }
  const std::map<std::string, Proto::TunnelPolicy>& policies() const { return policies_; }
  const std::vector<Proto::Place>& known() const { return known_; }
  // The settings store the pane keeps its order in; the pane's controls of
  // other settings (the theme cycle) write there too.
  Defaults& defaults() const { return defaults_; }
  // The daemon the pane reads; views that follow a tunnel's reported state
  // observe it here.
  DaemonFace& daemon() const { return daemon_; }

  void setAppActive(bool value) { change(appActive_, value, Field::appActive); }
  void setCovered(bool value) { change(covered_, value, Field::covered); }
  void setShut(bool value) { change(shut_, value, Field::shut); }
  void setKeyboard(bool value) { change(keyboard_, value, Field::keyboard); }
  // Opening starts the history poll; closing ends it.
  void setShowingStatus(bool value);
  // The status panel has gone, its bubble closed and shrunk back to the
  // disc: the transfer histories it read go with it, to be read afresh at
  // its next opening. An hour of samples for each tunnel is large.
  void statusGone();
  // Closing forgets the tunnel the panel was opened on.
  void setShowingPolicy(bool value);
  void setEditingTunnel(std::optional<std::string> value) {
    change(editingTunnel_, std::move(value), Field::editingTunnel);
  }
  // The alerts clear these when they go.
  void setRouteHeld(std::optional<RouteHeldBy> value) { change(routeHeld_, std::move(value), Field::routeHeld); }
  void setRefused(std::optional<std::string> value) { change(refused_, std::move(value), Field::refused); }
  void setMissing(std::optional<std::string> value) { change(missing_, std::move(value), Field::missing); }
  void setPicked(std::optional<std::string> value) { change(picked_, std::move(value), Field::picked); }
  // A change of the open card drops an aim on another card and forgets
  // which card a raise opened.
  void setOpened(std::optional<std::string> value);
  void setPolicies(std::map<std::string, Proto::TunnelPolicy> value);
  void setKnown(std::vector<Proto::Place> value);

  // The plate reports its frame; while the daemon answers its height is
  // remembered across restarts.
  void placedPlate(const QRectF& frame);
  void placedPencil(const QRectF& frame) { change(pencilFrame_, frame, Field::pencilFrame); }
  void placedScroll(const QRectF& frame) { change(scrollFrame_, frame, Field::scrollFrame); }
  // The policy panel's new manual order; nothing means "Sort by name".
  void reordered(std::optional<std::vector<std::string>> order);

  // --- Keyboard. Whether the key was handled; an unhandled key goes on to
  // the rest of the window.
  bool press(Key key);
  // Moves the pick by `step` (+1 down, -1 up), stopping at the ends.
  void move(int step);
  // Opens the card, or closes it when it is the open one.
  void toggleOpen(const std::string& name);
  void escape();
  void closeBubbles();

  // --- Switching, raising, removing.
  // Turns the tunnel on or off, unless a local rule holds it back.
  void switchTo(const Proto::TunnelState& tunnel, bool up);
  // Picks, opens and highlights the tunnel's card.
  void raise(Raised tone, const Proto::TunnelState& tunnel);
  // Removes the tunnel from this machine; refusal words land in `refused`.
  void remove(const Proto::TunnelState& tunnel);

  // --- Interruptions.
  // The alert to show: one at a time, the refusal first, then the route
  // held, then what this window cannot do yet; the others wait.
  std::optional<PaneAlert> alert() const;
  // The alert of one kind, while its field holds a value.
  std::optional<PaneAlert> alert(PaneAlert::Kind kind) const;
  // The alert of that kind was dismissed: its field clears.
  void dismissAlert(PaneAlert::Kind kind);
  // Acts on the shell's requests to open or renew a tunnel's card, clearing
  // each as soon as it is read; a tunnel not in the list is dropped.
  void followDoors();
  // A drop of these URLs: only local files count, each offered in turn;
  // refusals go to `refused` (the last stays), any success opens the import
  // sheet. False, and nothing changes, when no local file is among them.
  bool drop(const QList<QUrl>& urls);
  // The import sheet kept a tunnel the daemon knows by `name` (none: the
  // name is not known): its card opens, or any open card closes.
  void kept(std::optional<std::string> name) { setOpened(std::move(name)); }

  // --- Placement of the status bubble's resting disc.
  double gaugeY() const;
  double underlap(double x, double y) const;

  // --- Values of every redraw.
  bool loading() const { return !daemon_.state().has_value(); }
  // The current network, while the daemon answers.
  std::optional<Proto::Place> here() const;
  // Trouble worth a notice: some, and the system is not about to start the
  // daemon by itself (`startsItself`, from the services).
  bool visibleTrouble(bool startsItself) const;
  static std::string loadingWords(bool startsItself);
  // The resting disc's centre, its underlap and its push.
  QPointF restingCentre() const;
  double u() const;
  double push() const;
  std::optional<Bite> bite(const StatusReading& reading) const;
  double topPadding() const;
  double bottomPadding(const StatusReading& reading) const;
  std::optional<double> holding(const std::vector<Proto::TunnelState>& tunnels) const;
  // Names of the tunnels that come up on their own: by the policy read for
  // the panel when there is one, else by the tunnel's report.
  std::set<std::string> autoOn(const std::vector<Proto::TunnelState>& tunnels) const;
  // Names of purchased tunnels that arrived by sync and are not on yet.
  std::set<std::string> fresh(const std::vector<Proto::TunnelState>& tunnels) const;
  std::map<std::string, PrivacyState> privacy(const std::vector<Proto::TunnelState>& tunnels) const;

 private:
  // Sets the field and tells the observers, only when the value changes.
  template <class T>
  void change(T& field, T value, Field which) {
    if (field == value) return;
    field = std::move(value);
    tell(which);
  }
  void tell(Field which);
  void setAim(std::optional<Aim> value);
  void setOpenedByPress(std::optional<std::string> value) {
    change(openedByPress_, std::move(value), Field::openedByPress);
  }
  void historyPass(std::uint64_t run, std::vector<std::string> names);

  DaemonFace& daemon_;
  Keys& keys_;
  Plane& plane_;
  Doors& doors_;
  Defaults& defaults_;
  seams::Timeline& timeline_;
  // Orders the list each reading takes; kept from one status to the next.
  mutable Tunnel::Ordering ordering_;

  bool appActive_;
  bool covered_ = false;
  bool shut_ = false;
  std::optional<RouteHeldBy> routeHeld_;
  std::optional<std::string> opened_;
  std::optional<std::string> picked_;
  bool keyboard_ = false;
  bool showingStatus_ = false;
  bool showingPolicy_ = false;
  std::optional<std::string> editingTunnel_;
  std::optional<std::string> refused_;
  std::optional<std::string> missing_;
  std::optional<Aim> aim_;
  std::optional<std::string> openedByPress_;
  QRectF plateFrame_;
  double restingPlateHeight_ = 0;
  QRectF pencilFrame_;
  QRectF scrollFrame_;
  std::optional<std::vector<std::string>> order_;
  std::map<std::string, Proto::TunnelPolicy> policies_;
  std::vector<Proto::Place> known_;

  std::uint64_t aimStamps_ = 0;
  // Each opening of the status bubble starts a new poll run; a pass of an
  // older run stops where it is.
  std::uint64_t historyRun_ = 0;
  // A status panel is up: opened and not yet gone.
  bool statusPanel_ = false;
  // Keeps each tunnel's rates from one reading of the histories to the next,
  // as status() is asked on every redraw.
  mutable StatusReader statusReader_;
  Changed changed_;
  // Completions and timers hold this weakly and do nothing once it is gone.
  Lifetime alive_;
};
