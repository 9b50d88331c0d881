#pragma once
// The closed status control: four bars in a 56-point disc, live only while
// something is asked, the panel is closed, the pane is attentive and Reduce
// Motion is off. Its hit area is the disc.

#include <QAbstractButton>

#include <memory>

#include "status/status_bars.hpp"
#include "status/status_reading.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

class StatusButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit StatusButton(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  void setReading(const StatusReading& reading);
  void setHidden(bool panelOpen);
  void setAttentive(bool attentive);
  void setAccess(Motion::Access access);
  void setScheme(ColorScheme scheme);

  bool live() const;
  bool moving() const { return bars->moving(); }
  QSize sizeHint() const override;

  // The bars' box: 0.42 of the disc.
  static constexpr double barsBox = 56 * 0.42;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void refresh();
  StatusBarsView* bars;
  StatusReading reading;
  bool panelOpen = false;
  bool attentive = true;
  Motion::Access access;
  ColorScheme scheme = ColorScheme::light;
};
