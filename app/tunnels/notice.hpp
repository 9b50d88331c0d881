#pragma once
// A notice card over the whole of its parent: a warning sign, a message and
// its buttons on a dimming scrim that takes every click. Each showing fades
// the whole in and grows the card from 0.97 to full size. It knows nothing of what it tells: the
// owner gives the words and the actions and decides when it goes.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "tunnels/notice_look.hpp"
#include "visual/animation.hpp"

class CTA;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QTimer;

class Notice : public QWidget {
  Q_OBJECT
 public:
  struct Act {
    QString title;
    std::function<void()> press;
  };

  // `dismiss` (optional) adds a close button in the card's corner.
  Notice(QString text, std::vector<Act> acts, std::function<void()> dismiss = {}, QWidget* parent = nullptr,
         Motion::Timeline& timeline = Motion::eventLoop());

  // New words or buttons; a showing under way goes on.
  void setContent(QString text, std::vector<Act> acts);
  void setScheme(ColorScheme scheme);

  const QString& text() const { return words; }
  // The buttons in order; the first is filled.
  const std::vector<CTA*>& buttons() const { return ctas; }
  QAbstractButton* closeButton() const { return close; }
  // The card's scale now: 0.97 as a showing starts, 1 once it has arrived.
  double scale() const;
  // The whole notice's opacity now: 0 as a showing starts, 1 once it has
  // arrived.
  double opacity() const;
  // The card's frame at full size.
  QRectF cardRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  NoticeLook::Card card() const;
  double textHeight() const;
  std::vector<QSizeF> buttonSizes() const;
  void arrange();
  void fade();

  Motion::Timeline& timeline;
  QString words;
  std::vector<Act> acts;
  std::vector<CTA*> ctas;
  QAbstractButton* close = nullptr;
  ColorScheme scheme = ColorScheme::light;
  Motion::Tween arrived{NoticeLook::startScale};
  Motion::Tween faded{0};
  // Carries the fade to the buttons too, while it runs; none where an
  // enclosing widget has an effect of its own (Qt nests them poorly): then
  // only what the notice paints fades.
  QPointer<QGraphicsOpacityEffect> veil;
  QTimer* frames;
};
