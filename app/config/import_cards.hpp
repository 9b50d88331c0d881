#pragma once
// The add-tunnel panel's pieces: a symbol on its own, the pressable choice
// cards (scan, paste, make: a leading symbol, a title over a wrapping note
// and a trailing symbol on a solid rounded card), and the small icon
// button of the read and draft cards. Each draws what it is given.

#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <optional>

class QTimer;

class Glyph : public QWidget {
  Q_OBJECT

 public:
  // `frame` is the width the symbol is centred in (0: its size).
  Glyph(const QString& symbol, double size, bool semibold, double frame = 0, QWidget* parent = nullptr);
  void setSymbol(const QString& symbol);
  void setColour(const QColor& colour);
  const QString& symbol() const { return name; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name;
  double size;
  bool semibold;
  double frame;
  QColor colour;
};

class ChoiceCard : public QAbstractButton {
  Q_OBJECT

 public:
  struct Look {
    QString symbol;
    QColor symbolColour;
    QString title;
    QColor titleColour;
    QString note;
    // None: no trailing symbol.
    std::optional<QString> trailing;
    double trailingSize = 13;
    bool trailingSemibold = true;
    // Degrees the trailing symbol is turned.
    double turn = 0;
    // The whole card is drawn at this opacity.
    double opacity = 1;
    // A sparkle over the fill, with its seed.
    std::optional<std::uint32_t> sparkle;
    bool operator==(const Look&) const = default;
  };

  // How long the look's opacity and turn take to reach a new value
  // (ease-out); none: at once.
  struct Eases {
    std::optional<double> opacity;
    std::optional<double> turn;
  };

  explicit ChoiceCard(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());
  void setLook(const Look& look, ColorScheme scheme, Eases eases = {});
  const Look& look() const { return shown; }
  // The opacity and turn drawn at the timeline's now.
  double drawnOpacity() const { return opacityLevel.value(timeline.now()); }
  double drawnTurn() const { return turning.value(timeline.now()); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  double textWidth(double width) const;

  bool moving() const;

  Motion::Timeline& timeline;
  Look shown;
  ColorScheme drawnIn = ColorScheme::light;
  Motion::Tween opacityLevel{1};
  Motion::Tween turning{0};
  QTimer* frames;
};

// A plain button of one symbol (15 pt, medium) centred in a square of the
// larger of the touch disc and 30 pt; the whole square takes clicks.
class IconButton : public QAbstractButton {
  Q_OBJECT

 public:
  IconButton(const QString& symbol, const QString& label, QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);
  void setLabel(const QString& label) { setAccessibleName(label); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QString symbol;
  ColorScheme drawnIn = ColorScheme::light;
};
