#pragma once
// The main window's tunnels page: the waiting ground under a vertical
// scroll area that holds the centred tunnels plate, the status and policy
// bubbles over it with a layer that closes them, the trouble notice, the
// presence card, dropped files, and the two sheets and three alerts (kept
// by PaneSheets, over bodies the shell hands down). It
// owns the pane's model, redraws from it and hands it the keys, the
// window's closing and covering and the application's activity. The widget
// is the "discs" space: the plate, pencil and scroll frames are reported in
// it.

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>

#include "settings-update/services.hpp"
#include "tunnels/pane_sheets.hpp"
#include "tunnels/policy_views.hpp"
#include "tunnels/trouble_notice.hpp"
#include "tunnels/tunnels_plate.hpp"
#include "visual/animation.hpp"
#include "visual/scrolling.hpp"

class Blurred;
class PolicyBubble;
class PolicyEntries;
class ShareSource;
class Ground;
class Notice;
class PresenceCard;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;
class StatusBubbleView;
namespace Presence {
class Pending;
}

class TunnelsPaneView : public QWidget {
  Q_OBJECT
 public:
  // The presence card shows the account store's pending presence check;
  // the sheets' bodies come from `makers`.
  TunnelsPaneView(TunnelsPane::Parts parts, Services& services, PaneSheetMakers makers, QWidget* parent = nullptr,
                  Motion::Timeline& timeline = Motion::eventLoop());
  ~TunnelsPaneView() override;

  // The plate's values for the model as it stands, given the pane's
  // tunnels and its status reading of them.
  static PlateValues plateValues(const TunnelsPane& pane, std::vector<Proto::TunnelState> tunnels,
                                 const StatusReading& reading, const DaemonFace& daemon, const Plane& plane,
                                 bool startsItself);
  // The status disc's bite out of the plate as the pane places it now.
  static std::vector<Bite> bitesOf(const TunnelsPane& pane, const StatusReading& reading);
  // The key map's name for a key, if the model takes it.
  static std::optional<TunnelsPane::Key> keyOf(int key);

  // The "Edit tunnels" bubble over the pane, its entries read and written
  // through the pane's daemon. Until then the pane has no policy bubble.
  void followPolicies(PolicyEditorMakers editors);
  PolicyBubble* policyBubble() const { return policies; }

  TunnelsPane& model() { return *pane; }
  TunnelsPlate* plate() const { return plateWidget; }
  QWidget* content() const { return live; }
  QScrollArea* scroller() const { return scroll; }
  // The scroll indicator, drawn over the content's right edge rather than
  // beside it, so the plate stays centred in the whole width.
  QScrollBar* indicator() const { return scrollIndicators->vertical(); }
  StatusBubbleView* statusBubble() const { return statusView; }
  QWidget* tapCatcher() const { return catcher; }
  // The trouble notice while it shows.
  Notice* notice() const { return noticeView; }
  // The blurs: of the content while a bubble is open, and of everything
  // under the notice.
  const Blurred& behindBlur() const { return *behind; }
  const Blurred& troubleBlur() const { return *troubled; }
  QDialog* importSheet() const { return sheets->importSheet(); }
  QDialog* codeSheet() const { return sheets->codeSheet(); }
  AlertBox* alertBox() const { return sheets->alertBox(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void redraw();
  // Coalesces the many notifications of one turn into one redraw.
  void soon();
  // The same for a change of where the plate, its pencil or the scroll
  // area stand alone: unless something else asks for more in the same
  // turn, the redraw works out only what follows from the places.
  void soonPlaced();
  // Follows the daemon, the plane, the daemon job's state and the app's
  // beat, or stops.
  void followModels(bool on);
  // A second has passed: what shows a time counted from a date reads the
  // clock again. Nothing else is drawn anew.
  void clockMoved();
  void watchWindow();
  void followCovered();
  void reportScroll();
  void placeBubbles();
  void bringIntoView(const std::string& name);
  void showTrouble(bool visible);
  ColorScheme scheme() const;

  DaemonFace& daemon;
  Plane& plane;
  Doors& doors;
  Services& services;
  Motion::Timeline& timeline;
  Presence::Pending& presence;
  Keys& keys;
  // The model's timeline: its wall clock dates the terms.
  const seams::Timeline& clock;
  PolicyBubble* policies = nullptr;
  std::unique_ptr<TunnelsPane> pane;
  // After the pane: the entries watch it, so they go first.
  std::unique_ptr<ShareSource> share;
  std::unique_ptr<PolicyEntries> entries;
  TunnelsPane::Changed::Watch paneWatch;
  Observers<>::Watch planeWatch;
  Doors::Changed::Watch doorsWatch;
  DaemonFace::Watch daemonWatch;
  // Held while the pane shows: the status panel shows the live figures.
  DaemonFace::FiguresHold figuresHold;
  Observers<>::Watch engineWatch;
  Observers<>* seconds;
  Observers<>::Watch secondsWatch;
  bool following = false;
  bool pending = false;
  // The redraw queued must read the list and its status again.
  bool whole = false;
  // The status reading the last whole redraw made, while the pane shows.
  std::optional<StatusReading> kept;
  bool shownOnce = false;
  // The card last seen open, and the wait for its details to ease out
  // before it is brought into view.
  std::optional<std::string> shownOpen;
  bool shownWaiting = false;
  std::unique_ptr<Motion::Ticket> schemeTaken;
  std::unique_ptr<Motion::Ticket> bringing;
  QPointer<QWidget> watched;
  std::optional<DaemonTrouble> noticed;

  QWidget* layers;
  QWidget* live;
  Ground* ground;
  QScrollArea* scroll;
  Scrolling::Indicators* scrollIndicators;
  QWidget* holder;
  QVBoxLayout* holderLayout;
  TunnelsPlate* plateWidget;
  QWidget* catcher;
  StatusBubbleView* statusView;
  Notice* noticeView = nullptr;
  PresenceCard* presenceView;
  Blurred* behind;
  Blurred* troubled;
  std::unique_ptr<PaneSheets> sheets;
};
