#pragma once
// The keyboard focus ring, for every button of the app.
//
// The app's buttons draw no focus of their own, and a ring drawn inside a
// widget is cut at its edges; so one overlay, above the focused button in
// its window, draws a ring in the theme's accent just outside the button's
// shape, while the focus came from the keyboard. Return and Enter press the
// focused button as Space does.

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
  void follow(QWidget* widget, bool byKeyboard);
  void place();
  std::function<ColorScheme()> scheme_;
  QPointer<QWidget> target_;
  QPointer<QWidget> overlay_;
  bool byKeyboard_ = false;
};
