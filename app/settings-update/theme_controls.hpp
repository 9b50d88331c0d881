#pragma once
// The controls that write the "theme" and "promotionalAlerts" settings:
// the picker's three tiles, the one-click cycle and the promotional-alerts
// section. Each reads and writes the setting itself and follows every
// write of it, its own and anyone else's; none keeps a state of its own.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <array>
#include <cstddef>

#include "controls/switch_toggle.hpp"
#include "settings-update/theme_choice.hpp"
#include "defaults/defaults.hpp"
#include "visual/animation.hpp"
#include "visual/backdrops.hpp"
#include "visual/theme.hpp"
#include "visual/bare_button.hpp"
#include "visual/card_view.hpp"

// A section's heading: small capitals in the meta font, tracked, muted.
QLabel* sectionHeading(const QString& text, ColorScheme scheme, QWidget* parent = nullptr);
void recolourHeading(QLabel* heading, ColorScheme scheme);
// Sets the colour a label's text is drawn in.
void recolour(QLabel* label, const QColor& colour);

// One of the picker's tiles: the choice's symbol over its title.
class ThemeTile : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double corner = 12;
  static constexpr double ease = 0.18;

  ThemeTile(ThemeChoice choice, QString deviceSymbol, QWidget* parent, Motion::Timeline& timeline);
  ThemeChoice choice() const { return choice_; }
  // Selected or not; eased over 0.18 s when `eased`.
  void setSelected(bool selected, bool eased);
  bool selected() const { return selected_; }
  // 0 plain, 1 filled with the accent.
  double level() const { return fill_.value(timeline_.now()); }
  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  // A click asks for the choice; the tile follows the stored value only.
  void nextCheckState() override {}

 private:
  ThemeChoice choice_;
  QString symbol_;
  Motion::Timeline& timeline_;
  ColorScheme scheme_ = ColorScheme::light;
  bool selected_ = false;
  Motion::Tween fill_;
  FrameClock frames_;
};

class ThemePicker : public QWidget {
  Q_OBJECT
 public:
  ThemePicker(Defaults& defaults, QString deviceSymbol, QWidget* parent = nullptr,
              Motion::Timeline& timeline = Motion::eventLoop());

  void setScheme(ColorScheme scheme);
  ColorScheme scheme() const { return scheme_; }
  ThemeTile* tile(ThemeChoice choice) const;

 private:
  void follow(bool eased);
  Defaults& defaults_;
  std::array<ThemeTile*, 3> tiles_{};
  Observers<>::Watch watch_;
  ColorScheme scheme_ = ColorScheme::light;
};

// The round button that steps to the next choice; 34 × 34, clickable in
// its circle only.
class ThemeCycleButton : public BareButton {
  Q_OBJECT
 public:
  ThemeCycleButton(Defaults& defaults, QString deviceSymbol, QWidget* parent = nullptr,
                   Motion::Timeline& timeline = Motion::eventLoop());

  void setScheme(ColorScheme scheme);
  ThemeChoice stored() const;
  // The symbol drawn now.
  QString symbol() const;
  QSize sizeHint() const override;

 protected:
  bool hitButton(const QPoint& pos) const override;

 private:
  void follow();
  Defaults& defaults_;
  QString device_;
  Observers<>::Watch watch_;
  ColorScheme scheme_ = ColorScheme::light;
};

// Writes `choice` to the "theme" setting the way both controls do: eased
// when the scheme it would show differs from `shown` (the application's
// current appearance standing in for system).
void chooseTheme(Defaults& defaults, ThemeChoice choice, ColorScheme shown);

// The NOTIFICATIONS section: its heading and a card, lit while on, with
// the promotional-alerts switch.
class PromotionalAlerts : public QWidget {
  Q_OBJECT
 public:
  explicit PromotionalAlerts(Defaults& defaults, QWidget* parent = nullptr,
                             Motion::Timeline& timeline = Motion::eventLoop());

  void setScheme(ColorScheme scheme);
  SwitchToggle* toggle() const { return switch_; }
  CardView* card() const { return card_; }

 private:
  void follow(bool eased);
  Defaults& defaults_;
  QLabel* heading_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* note_ = nullptr;
  CardView* card_ = nullptr;
  SwitchToggle* switch_ = nullptr;
  Observers<>::Watch watch_;
};
