#pragma once
// A tunnel's card: the header (warning sign, flag, title, second line,
// badges, then the switch or the renew control) over the details, which are
// revealed while the card is open. The details' box is always there; what
// it holds is made when the card first opens and kept after, so a long list
// of closed cards makes none. Every value comes from Tunnel::CardValues and
// every effect goes back through CardActions.

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "controls/fitted_labels.hpp"
#include "tunnels/card_look.hpp"
#include "tunnels/tunnel_switch.hpp"
#include "visual/backdrops.hpp"
#include "visual/card_view.hpp"

class QHBoxLayout;
class QVBoxLayout;

namespace Concealed {
// Lets `widget` be taken out of the accessibility tree while it stays in
// the widget tree (a closed card's details, a loading plate's cards).
void allow(QWidget* widget);
void set(QWidget* widget, bool concealed);
}  // namespace Concealed

struct CardActions {
  std::function<void(bool)> toggle;  // the wanted state asked for
  std::function<void()> tap;         // open or close the card
  std::function<void()> forget;      // remove the tunnel
  std::function<void()> edit;        // none: no "Edit…" button
  std::function<void()> renew;       // none: the ended words show plain
};

// The details' box: it shows `level` (0 closed, 1 open) of its content's
// height and fades with it.
class CardDetails : public QWidget {
  Q_OBJECT
 public:
  static constexpr double ease = 0.25;
  CardDetails(QWidget* parent, Motion::Timeline& timeline);
  QWidget* content() const { return inner; }
  void setOpen(bool open, bool animated);
  bool isOpen() const { return open; }
  double level() const { return reveal.value(timeline.now()); }
  // The fade while easing; none at rest.
  double opacity() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }
  // The content was built anew: the box takes its new height.
  void refit();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  int fullHeight(int width) const;
  void step();
  void takePicture();
  void placeContent();
  Motion::Timeline& timeline;
  QWidget* inner;
  // The reveal's last step, on the timeline: the frame clock's ticks need
  // not land on its end.
  std::unique_ptr<Motion::Ticket> settled;
  // The content as drawn, and the level the box draws it at, while the box
  // eases.
  QPixmap picture;
  double drawnOpacity = 0;
  Motion::Tween reveal;
  FrameClock frames;
  bool open = false;
};

class TunnelCard : public CardView {
  Q_OBJECT
 public:
  TunnelCard(Tunnel::CardValues values, CardActions actions, QWidget* parent = nullptr,
             Motion::Timeline& timeline = Motion::eventLoop(), ColorScheme scheme = ColorScheme::light);

  // A new status: everything updates in place (the switch's pending
  // turn-off, the hover and running animations live on). Whether anything
  // it shows changed.
  bool setValues(const Tunnel::CardValues& values);
  void setScheme(ColorScheme scheme);
  const Tunnel::CardValues& values() const { return shown; }
  bool hovered() const { return isHovered; }
  // Takes or drops the highlight by where the pointer lies now (`pointer`,
  // on the screen): the list moved under a still pointer, which tells no
  // widget it entered or left.
  void followPointer();
  void followPointer(QPoint pointer);
  // Drops the highlight: the pointer is known to be elsewhere (on another
  // card, or out of the window).
  void dropHighlight();
  // Who follows the pointer as the card moves. None: the card asks where
  // the pointer is at each move. A list whose layout moves hundreds of
  // cards at once asks once for all of them instead: each asking is a trip
  // to the display server.
  void setMovesFollowed(std::function<void()> moved);

  // The parts tests and the plate reach.
  TunnelSwitch* tunnelSwitch() const { return toggleSwitch; }
  QWidget* catcher() const { return clickCatcher; }
  QAbstractButton* headerTarget() const { return target; }
  CardDetails* details() const { return detailsBox; }
  QAbstractButton* renewButton() const { return renew; }
  QLabel* endedWords() const { return ended; }
  QLabel* titleLine() const { return title; }
  OneLineLabel* secondLine() const { return second; }

 signals:
  // The highlight was taken or dropped.
  void litChanged(bool lit);

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  // The list reflows under a still pointer.
  void moveEvent(QMoveEvent*) override;

 private:
  void showHeader();
  // Makes the details anew when they show (or are easing) and do not match
  // the values and scheme; closed, they wait until the card opens.
  void followDetails();
  void buildDetails();
  void relook();
  void setHovered(bool hovered);

  Motion::Timeline& timeline;
  Tunnel::CardValues shown;
  CardActions actions;
  ColorScheme scheme = ColorScheme::light;
  bool isHovered = false;
  std::function<void()> movesFollowed;
  // The details hold what the values and the scheme say.
  bool detailsBuilt = false;

  QAbstractButton* target;
  QWidget* warningSign;
  QLabel* flag;
  QLabel* title;
  OneLineLabel* second;
  QWidget* badgeRow;
  QHBoxLayout* badgeLayout;
  TunnelSwitch* toggleSwitch;
  QWidget* clickCatcher;
  QAbstractButton* renew;
  QLabel* ended;
  CardDetails* detailsBox;
};
