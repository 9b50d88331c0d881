#pragma once
// One refusal (the words an action was turned down with) in a red-tinted
// card with a warning sign and a close button. The card only shows the
// words and reports the close click; its screen decides what dismissing
// does.

#include "looks.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class RefusalCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr double moveTime = 0.35;  // the entrance and the exit

  RefusalCard(const QString& words, std::function<void()> dismiss, QWidget* parent = nullptr,
              Motion::Timeline& timeline = Motion::eventLoop());

  void setScheme(ColorScheme scheme);
  const QString& words() const { return text; }

  // Where everything goes at `width`; the text wraps onto as many lines as
  // it needs and is never cut.
  RefusalLook::Layout layout(double width) const;
  // The close button: answers clicks over the 34-point square around its
  // 24-point glyph frame.
  QAbstractButton* closeButton() const { return close; }

  // The card comes in from its bottom edge while fading in.
  void present();
  // The card leaves the same way, then hides and calls `gone` (the screen
  // may delete it there).
  void withdraw(std::function<void()> gone = {});
  // How far in the card is: 0 away, 1 in place.
  double presence() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void step();

  ColorScheme drawnIn = ColorScheme::light;
  QString text;
  std::function<void()> dismiss;
  QAbstractButton* close;
  Motion::Timeline& timeline;
  Motion::Tween shown{1};
  std::function<void()> whenGone;
  std::unique_ptr<Motion::Ticket> leaving;
  class QTimer* frames;
};
