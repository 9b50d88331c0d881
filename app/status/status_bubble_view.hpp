#pragma once
// The status bubble over the tunnels pane: the bars in the resting disc,
// hidden while the reading is quiet, and a new StatusPanel on every
// opening, dropped once the bubble has closed.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

#include "status/status_bars.hpp"
#include "status/status_bubble.hpp"
#include "status/status_panel.hpp"
#include "status/status_reading.hpp"
#include "visual/bubble_view.hpp"

class StatusBubbleView : public QWidget {
  Q_OBJECT
 public:
  explicit StatusBubbleView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  void setReading(const StatusReading& reading);
  // A second has passed: the open panel's times carrying read the clock
  // again.
  void clockMoved();
  void setOpen(bool open);
  // squeeze, push and at come from the pane; rise adds to the bottom inset.
  void setPlacement(double squeeze, double push, double rise, std::optional<QPointF> at,
                    double reach = Bubbling::reach);
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  Motion::Access accessibility() const { return access; }
  void setAttentive(bool attentive);

  bool isOpen() const { return open; }
  bool barsMoving() const;
  StatusPanel* panel() const { return surface; }
  BubbleView* bubble() const { return view; }

  // The bars' metrics in the resting disc.
  static BarMetrics discBars() { return BarMetrics::of(Bubbling::side * 0.42); }

 signals:
  // The user opened or closed the bubble.
  void openChanged(bool open);
  // The panel of the last opening is gone, its glass shrunk back to the
  // disc: what it alone needed can go too.
  void panelGone();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  void frame();
  Motion::Timeline& timeline;
  BubbleView* view;
  QPointer<StatusPanel> surface;
  StatusReading reading;
  ColorScheme scheme = ColorScheme::light;
  Motion::Access access;
  bool attentive = true;
  bool open = false;
  std::optional<std::pair<bool, bool>> drawn;  // showing and bars moving, as last drawn
  std::unique_ptr<Motion::Ticket> nextFrame;
  std::unique_ptr<Motion::Ticket> dropping;
};
