#pragma once
// The keyboard focus ring, for every button of the app.
//
// The app's buttons draw no focus of their own, and a ring drawn inside a
// widget is cut at its edges; so one overlay, above the focused button in
// its window, draws a ring in the theme's accent just outside the button's
// shape. It shows as FocusRule says: for focus the keyboard brought, and
// then always. So a button takes the focus by the keyboard only (a click
// presses it and leaves the focus where it was), and focus that reaches a
// button any other way (a window's first focus) goes on to the nearest
// holder around it that wears no ring. Return and Enter press the focused
// button as Space does.

#include "visual/focus_rule.hpp"
#include "visual/theme.hpp"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class FocusRing : public QObject {
  Q_OBJECT
 public:
  // Watches the whole application; the scheme picks the accent.
  explicit FocusRing(std::function<ColorScheme()> scheme, QObject* parent = nullptr);
  ~FocusRing() override;

  // The widget ringed now, if any.
  QWidget* ringed() const { return target_; }
  // The overlay drawing the ring (hidden when nothing is ringed).
  QWidget* overlay() const { return overlay_; }

  // How far outside the widget's rect the ring lies, and its width.
  static constexpr double gap = 2;
  static constexpr double width = 2.5;
  // The ring's corner radius around a widget of `size`: a capsule for a
  // button as round as its height, a tile's rounding otherwise.
  static double radius(QSizeF size);
  // Whether a widget takes the ring: a button that does not draw its own.
  static bool rings(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrived(QWidget* widget, Qt::FocusReason reason);
  void follow(QWidget* widget);
  void place();
  std::function<ColorScheme()> scheme_;
  FocusRule rule_;
  QPointer<QWidget> target_;
  QPointer<QWidget> overlay_;
  bool byKeyboard_ = false;
};
