#pragma once
// The presence prompt inside the app's windows. PresenceView stands where
// something protected is about to appear and asks for the user's
// confirmation; PresenceCard is laid over the tunnels pane and shows the
// prompt in a card only when no PresenceView took the request in time.
// This platform has no biometric sensor, so no glyph ever attaches a
// request: the text form is shown, and the card after the slot wait.

#include "presence.hpp"
#include "visual/animation.hpp"
#include "visual/card.hpp"
#include "visual/theme.hpp"

#include <QWidget>

#include <memory>

class PresenceView : public QWidget {
  Q_OBJECT

 public:
  // `toward` completes the sentence: "show the code".
  PresenceView(Presence::Pending& keys, const QString& toward, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  // The line shown now.
  QString line() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColorScheme drawnIn = ColorScheme::light;
  Presence::Pending& keys;
  QString toward;
  Presence::Pending::Watch watching;
};

class PresenceCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr double maxWidth = 300;
  static constexpr double top = 44;
  static constexpr double fade = 0.35;  // seconds of the fade in and out
  static constexpr double padH = CardState::padding.left();
  static constexpr double padV = CardState::padding.top();
  static constexpr double viewPad = 6;  // around the prompt inside the card

  // Lays itself over its parent, following its size; takes no clicks.
  explicit PresenceCard(Presence::Pending& keys, QWidget* parent = nullptr,
                        Motion::Timeline& timeline = Motion::eventLoop());

  void setScheme(ColorScheme scheme);
  // A request is pending and no prompt view took it.
  bool showing() const;
  // The card's opacity now, 0 when hidden.
  double opacity() const;
  // The card's frame inside a parent `width` wide.
  QRectF cardRect(double width) const;
  // The line shown in the card: the prompt for the request's reason (kept
  // while the card fades out).
  QString line() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  double textHeight(double width) const;

  ColorScheme drawnIn = ColorScheme::light;
  Presence::Pending& keys;
  Motion::Timeline& timeline;
  Motion::Tween shown;
  CardState card;  // every state off
  QString reason;
  bool wasShowing = false;
  class QTimer* frames;
  // Hidden once faded out, so nothing counts as lying over the pane.
  std::unique_ptr<Motion::Ticket> hiding;
  Presence::Pending::Watch watching;
};
