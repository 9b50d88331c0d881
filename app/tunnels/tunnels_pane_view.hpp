#pragma once
// The main window's tunnels page: the waiting ground under a vertical
// scroll area that holds the centred tunnels plate. It owns the pane's
// model, redraws the plate from it and hands it the keys, the window's
// closing and covering and the application's activity. The widget is the
// "discs" space: the plate, pencil and scroll frames are reported in it.

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>

#include "shell/services.hpp"
#include "tunnels/tunnels_plate.hpp"
#include "visual/animation.hpp"

class Daemon;
class Ground;
class PolicyBubble;
class PolicyEntries;
class PolicyDesk;
class ShareSource;
class QScrollArea;
class QVBoxLayout;

class TunnelsPaneView : public QWidget {
  Q_OBJECT
 public:
  // Whether the system starts the daemon by itself for this trouble.
  using StartsItself = std::function<bool(const std::optional<DaemonTrouble>&)>;

  TunnelsPaneView(TunnelsPane::Parts parts, StartsItself startsItself, QWidget* parent = nullptr,
                  Motion::Timeline& timeline = Motion::eventLoop());
  ~TunnelsPaneView() override;

  // The plate's values for the model as it stands.
  static PlateValues plateValues(const TunnelsPane& pane, const PaneDesk& daemon, const Plane& plane,
                                 bool startsItself);
  // The key map's name for a key, if the model takes it.
  static std::optional<TunnelsPane::Key> keyOf(int key);

  // The "Edit tunnels" bubble over the pane, its entries read and written
  // through `daemon`, which must outlive this view.
  void followPolicies(Daemon& daemon);
  PolicyBubble* policyBubble() const { return policies; }

  TunnelsPane& model() { return *pane; }
  TunnelsPlate* plate() const { return plateWidget; }
  QWidget* content() const { return live; }
  QScrollArea* scroller() const { return scroll; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void redraw();
  // Coalesces the many notifications of one turn into one redraw.
  void soon();
  void watchWindow();
  void followCovered();
  void reportScroll();

  PaneDesk& daemon;
  Plane& plane;
  Keys& keys;
  seams::Clock clock;
  Motion::Timeline& timeline;
  StartsItself startsItself;
  std::unique_ptr<TunnelsPane> pane;
  std::size_t paneToken = 0, daemonToken = 0, planeToken = 0;
  bool pending = false;
  QPointer<QWidget> watched;

  QWidget* live;
  Ground* ground;
  QScrollArea* scroll;
  QWidget* holder;
  QVBoxLayout* holderLayout;
  TunnelsPlate* plateWidget;
  std::unique_ptr<PolicyDesk> policyDesk;
  std::unique_ptr<ShareSource> share;
  std::unique_ptr<PolicyEntries> entries;
  PolicyBubble* policies = nullptr;
};
