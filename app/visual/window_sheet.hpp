#pragma once
// A sheet of a window: it stands inside the window it belongs to, over a
// veil that dims the window and takes its clicks, on SheetGlass with round
// corners and a shadow. It is as wide as asked and as tall as its content,
// up to the window's height less a margin above and below; taller content
// scrolls inside it under the kit's indicator, clear of its round corners,
// while a footer (its closing buttons) stays in sight under it. Content
// that runs on past the sheet shows whole down to a fold line between two
// of its items and fades out under it to the sheet's edge (FoldFade); the
// sheet shows its indicator a moment as it opens, and a hairline stands
// over the footer while there is more below. It follows the window's size and the
// application's colour scheme while it is up, and gives the focus back to
// what held it when it goes.

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "visual/next_turn.hpp"
#include "visual/scrolling.hpp"
#include "visual/theme.hpp"

class FoldFade;
class Footing;
class QScrollArea;
class QScrollBar;

namespace SheetPlace {
// Room between the sheet and the window's edges.
inline constexpr double margin = 16;
inline constexpr double corner = 20;
// The sheet's shadow: black, blurred by radius 30, moved down by 10.
inline constexpr double shadowRadius = 30;
inline constexpr double shadowY = 10;

// The sheet's frame in a window of size `room`: `width` wide (no wider than
// the room less a margin each side), centred across; `margin` from the top
// and as tall as `content`, no taller than the room less both margins.
QRectF frame(QSizeF room, double width, double content);

// The shape that casts the shadow of a sheet at `sheet` in a window of
// size `room`: the sheet moved down by shadowY, kept far enough inside the
// window that its blur has faded out before the window's edge. A sheet as
// tall as its window casts less above and below rather than a shadow cut
// off in a straight line there.
QRectF cast(QRectF sheet, QSizeF room);

// A part revealed in the sheet glides into sight over this (ease-out).
inline constexpr double revealTime = 0.25;

// The veil over the window under a sheet.
QColor veil(ColorScheme scheme);
QColor shadow(ColorScheme scheme);
}  // namespace SheetPlace

class WindowSheet : public QDialog {
  Q_OBJECT
 public:
  // Shows `body` (taken) in a sheet of `window`, padded by `padding`, the
  // sheet `width` wide. `scheme` is told the colour scheme each time it
  // changes while the sheet is up (the body's own parts follow it there).
  WindowSheet(QWidget* window, QWidget* body, int width, QMargins padding, std::function<void(ColorScheme)> scheme = {},
              Motion::Timeline& timeline = Motion::eventLoop());
  ~WindowSheet() override;

  ColorScheme scheme() const { return worn; }
  QScrollArea* scroller() const { return area; }
  QScrollBar* indicator() const { return indicators->vertical(); }
  // Whether the glass shows no blur, only the ground (Reduce Transparency).
  bool plainGlass() const { return plain; }
  // Lays `footer` (taken) under the scrolled body, 16 below it, with the
  // sheet's side and bottom padding: it never scrolls out of sight.
  void setFooter(QWidget* footer);
  // The frame the sheet takes in its window as its content stands.
  QRect placed() const;
  // Scrolls `part` (a widget of the body) into sight, gliding: whole above
  // the fold when the sheet can hold it, else its top first, with the top
  // edge and the fold between items. Nothing happens when it is not in
  // this sheet's body.
  void reveal(QWidget* part);
  // The sheet that holds `part` in its body, if one does.
  static WindowSheet* holding(QWidget* part);
  // The window size that shows the sheet whole: its width and its
  // content's height, with the margins around them.
  QSize wanted() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  // Brings the view's top edge back between items when it cuts one.
  void clearTop();
  // Scrolls the content's main action (Scrolling::markMainAction) into
  // sight when it lies out of it.
  void keepMainActionInSight();
  // The fold line of the view as it stands, and the footer's hairline.
  void fold();
  void placeVeil();
  // Lays out the sheet and its content now, at the sheet's size, so its
  // parts stand where they will be drawn.
  void layOut();
  // Whether the content runs on below the view.
  bool moreBelow() const;
  // The height of the sheet's content and footer at `wide`.
  double contentHeight(int wide) const;
  // What lies under the sheet in its window, blurred and tinted: the
  // window holds still under the veil, so it is taken when the sheet
  // shows, moves or changes scheme rather than on every paint.
  void takeGlass();
  void wear(ColorScheme scheme);
  // Gives the focus back to what held it when the sheet came, or, when
  // nothing did, to the window's first as a window that opens gives it.
  void giveFocusBack();

  QPointer<QWidget> host;
  QPointer<QWidget> veilView;
  QWidget* content;
  QScrollArea* area;
  Footing* footing = nullptr;
  FoldFade* fade;
  // The height the sheet was last placed at.
  int heightPlaced = -1;
  // Pixels the content's end gained so that its view need not rest on a
  // sliver of an item at the end of its range (clearTop).
  int tail = 0;
  QMargins padded;
  Scrolling::Indicators* indicators;
  Motion::Timeline& timeline;
  std::unique_ptr<Scrolling::Glide> gliding;
  bool scrolls = false;
  int width_;
  std::function<void(ColorScheme)> told;
  ColorScheme worn;
  QImage glass;
  // What held the focus in the window when the sheet came.
  QPointer<QWidget> focusBefore;
  // Whether the glass was last taken plain (Reduce Transparency).
  bool plain = false;
  NextTurn placeLater{this, [this] { place(); }};
};
