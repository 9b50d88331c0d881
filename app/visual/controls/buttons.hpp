#pragma once
// The kit's round-edged buttons: the capsule call to action, the plus disc
// that beckons, and the round icon button.

#include "beckon.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

// The capsule call to action: filled for a screen's main action, outlined
// for the others. A disabled one keeps its shape at 35 % of its colours and
// ignores clicks.
class CTA : public QAbstractButton {
  Q_OBJECT

 public:
  CTA(const QString& title, bool filled, std::function<void()> act, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  ColorScheme scheme() const { return drawnIn; }
  bool filled() const { return isFilled; }

  // Stretched to the width its layout gives it (its natural width unless
  // set); narrower than its title, the title ends in "…".
  void setStretched(bool stretched);
  // Stretched buttons whose titles are drawn smaller, as far as
  // CtaLook::titleScale allows, until each stands whole within the padding
  // at its width; all at the one size the longest needs, so a column of
  // them reads alike.
  static void fitTitles(const std::vector<CTA*>& buttons);
  double titleScale() const { return scaled; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  ColorScheme drawnIn = ColorScheme::light;
  bool isFilled;
  bool isStretched = false;
  // The title's font at `scale` of its size.
  static QFont titleFont(double scale);
  double scaled = 1;
  std::function<void()> act;
};

// The accent disc with a plus sign. It has no action of its own: the owner
// wraps it in a button and clicks fall through to that. While it beckons
// it turns and dips every few seconds, unless motion is reduced.
class Plus : public QWidget {
  Q_OBJECT

 public:
  // A disc that does not beckon.
  explicit Plus(QWidget* parent = nullptr);
  Plus(bool beckons, QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());
  ~Plus() override;

  void setScheme(ColorScheme scheme);
  void setBeckons(bool beckons);
  bool isBeckoning() const { return beckons; }
  // Reduce Motion: the disc holds still. Followed from the access settings
  // from the disc's making on.
  void setStillness(bool stillness);
  bool hovered() const { return isHovered; }
  void setHovered(bool hovered);
  const Beckon& beckoning() const { return beckon; }

  // The disc's 44-point frame; the widget is taller by the dip's depth so
  // a dipping disc is not cut off.
  static QRectF frame() { return QRectF(0, 0, 44, 44); }
  // True when `pos` (in the disc's coordinates) falls in the 44-point
  // circle that answers hover and clicks; the owner's button asks this.
  static bool hits(QPointF pos);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void keyChanged();
  void animateFrames();

  Motion::Timeline& timeline;
  ColorScheme drawnIn = ColorScheme::light;
  bool beckons = false;
  bool stillness = false;
  bool isHovered = false;
  Motion::Tween hover;
  Beckon beckon;
  class QTimer* frames;
};

// A round button with one symbol, announced to accessibility by its label.
class RoundIcon : public QAbstractButton {
  Q_OBJECT

 public:
  RoundIcon(const QString& symbol, const QString& label, bool filled, std::function<void()> act,
            QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  // A new symbol, label and fill, for buttons whose face follows a state.
  void setFace(const QString& symbol, const QString& label, bool filled);
  const QString& symbol() const { return symbolName; }
  bool filled() const { return isFilled; }
  // The label written under the disc as its caption, where there is room
  // for one (a row of actions); a disc laid in a corner stays bare.
  void setCaptioned(bool captioned);
  bool captioned() const { return hasCaption; }
  // The disc in the widget: its top, centred across the widget's width.
  // Only the disc takes presses.
  QRectF disc() const;
  // The width a captioned disc takes for `caption`.
  static int captionedWidth(const QString& caption);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  ColorScheme drawnIn = ColorScheme::light;
  QString symbolName;
  bool isFilled;
  bool hasCaption = false;
  std::function<void()> act;
};
