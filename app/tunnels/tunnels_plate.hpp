#pragma once
// The tunnels plate: the plate with its header (mark, name and status line,
// the pencil button, the Add disc and its menu) over one card per tunnel,
// each with its row menu. It owns no model: the pane hands it plain values
// on every redraw and every effect goes back through PlateActions.

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCollator>

#include "controls/popped_menu.hpp"
#include "tunnels/card_look.hpp"
#include "tunnels/policy_button.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnels_pane.hpp"
#include "visual/height_ease.hpp"
#include "visual/next_turn.hpp"
#include "visual/plate_view.hpp"

class Plus;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The pane's values for one redraw.
struct PlateValues {
  std::vector<Proto::TunnelState> tunnels;
  std::optional<std::string> opened;
  bool loading = false;
  std::string loadingWords;
  std::optional<double> holding;
  std::optional<std::vector<std::string>> order;
  bool syncing = false;
  bool arrived = false;
  std::optional<std::string> synced;
  std::optional<std::string> here;
  std::set<std::string> autoOn;
  std::set<std::string> fresh;
  std::map<std::string, PrivacyState> privacy;
  std::vector<Bite> bites;
  std::optional<Aim> aim;
  // Handed down to the plate and its cards: a bubble is open over them;
  // the window is in front and the app active.
  bool behind = false;
  bool attentive = true;
};

struct PlateActions {
  std::function<void(const Proto::TunnelState&, bool)> switchTo;
  std::function<void(const std::string&)> open;
  std::function<void(const Proto::TunnelState&)> remove;
  std::function<void(const Proto::TunnelState&)> renew;
  std::function<void(const Proto::TunnelState&)> edit;
  std::function<void()> editPolicy;
  std::function<void()> sync;
  std::function<void(bool)> setImporting;
  std::function<void(bool)> setShowingCode;
  // Frames in the pane's "discs" space, whenever they change.
  std::function<void(const QRectF&)> placedPlate;
  std::function<void(const QRectF&)> placedPencil;
};

class TunnelsPlate : public QWidget {
  Q_OBJECT
 public:
  static constexpr double spacing = 16;
  static constexpr double cardSpacing = 10;
  static constexpr double maxWidth = 520;
  static constexpr double padding = 24;
  static constexpr double loadingEase = 0.45;
  // Cards added or removed: the plate's height eases over this.
  static constexpr double resizeEase = 0.2;

  // `discs` is the pane widget whose space the frames are reported in.
  TunnelsPlate(PlateActions actions, const seams::Timeline& clock, QWidget* discs, QWidget* parent = nullptr,
               Motion::Timeline& timeline = Motion::eventLoop());

  // Whether anything the plate shows may have changed.
  bool setValues(PlateValues values);
  // The bites alone, the rest of the values as they were: where the plate
  // stands moved. Whether they changed.
  bool setBites(std::vector<Bite> bites);
  // Whether a bubble is open over the plate and whether the window has the
  // user's attention, the rest as it was. Whether they changed.
  bool setCover(bool behind, bool attentive);
  void setScheme(ColorScheme scheme);
  const PlateValues& values() const { return shown; }
  // A second has passed: the notes that count a term's days read the clock
  // again, and only the cards whose note moved are told.
  struct Terms {
    bool shown = false;    // some card shows a term
    bool changed = false;  // some card's note moved
  };
  Terms clockMoved();

  // The row menu of `tunnel`, whose card is open or not; the caller owns
  // it. "Remove from this Mac" is drawn in the destructive colour.
  static QMenu* rowMenu(const Proto::TunnelState& tunnel, bool open, const PlateActions& actions, ColorScheme scheme,
                        QWidget* parent = nullptr);

  // The parts tests and the gallery reach.
  PlateView* plate() const { return plateView; }
  PolicyButton* pencil() const { return pencilButton; }
  QAbstractButton* addButton() const { return add; }
  QWidget* addSpace() const { return addRoom; }
  Plus* plus() const { return plusDisc; }
  PoppedMenu* addMenu() const { return popped; }
  QLabel* statusLine() const { return status; }
  QWidget* statusCell() const { return statusBox; }
  QLabel* tagline() const { return ghost; }
  QWidget* column() const { return cardColumn; }
  // The column's opacity now (dimmed while loading).
  double columnOpacity() const;
  const HeightEase& sizing() const { return *heightEase; }
  TunnelCard* card(const std::string& name) const;
  std::vector<TunnelCard*> cards() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The veil over the column shows while loading and while its dim runs;
  // whether the dim runs.
  bool followVeil();
  void showHeader();
  // Whether a card changed, came or went.
  bool showCards();
  void followTabs();
  void flowHeader();
  void report();
  // The cards moved under a still pointer: the highlight goes with it.
  void followPointer();
  // The card at `at` in the column's space, if any.
  TunnelCard* cardAt(QPoint at) const;
  // No card but `kept` (none: no card at all) lies under the pointer.
  void dropHighlights(const TunnelCard* kept = nullptr);
  // Hears when the pointer leaves the window the plate now stands in.
  void watchWindow();
  CardActions cardActions(const std::string& name);
  const Proto::TunnelState* tunnel(const std::string& name) const;
  // Puts the cards back in the order of `names`, which holds each of them.
  void keepOrder(const std::vector<std::string>& names);

  PlateActions actions;
  const seams::Timeline& clock;
  QPointer<QWidget> discs;
  Motion::Timeline& timeline;
  PlateValues shown;
  std::vector<Proto::TunnelState> ordered;
  Tunnel::Ordering ordering;
  ColorScheme scheme = ColorScheme::light;
  bool poppingAdd = false;
  bool first = true;
  std::optional<QRectF> lastPlate, lastPencil;

  PlateView* plateView;
  HeightEase* heightEase;
  QWidget* header;
  QHBoxLayout* headerRow;
  class Mark* mark;
  QLabel* brand;
  QWidget* statusBox;
  QLabel* status;
  QLabel* ghost;
  PolicyButton* pencilButton;
  QAbstractButton* add;
  Plus* plusDisc;
  PoppedMenu* popped;
  QWidget* addRoom;
  QWidget* cardColumn;
  QVBoxLayout* cardLayout;
  QWidget* veil;
  Motion::Tween dim{1};
  std::map<std::string, TunnelCard*> byName;
  // The cards that hold the highlight (one, but for a moment between a
  // leave and an enter).
  std::vector<QPointer<TunnelCard>> lit;
  // Cards moved inside the column: the highlight follows once the layout
  // that moves them is done.
  NextTurn pointerLater{this, [this] { followPointer(); }};
  QPointer<QWidget> watchedWindow;
  // The open card's name, then the cards' names in the order Tab last
  // walked them.
  std::vector<std::string> tabbed;
};
