#pragma once
// What a widget casts past its own edges (a shadow), drawn by a widget just
// under it and `room` wider on every side: the widget takes only its own
// box in a layout, and the shadow still fades out fully instead of
// stopping with a straight edge at the widget's.

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class Shade : public QWidget {
 public:
  // `paint` draws in the owner's coordinates (the owner's box lies `room`
  // inside the shade). The shade lives in the nearest widget around the
  // owner that holds all of it (a parent cut to the owner's own height
  // would cut the shadow with it), or in the nearest one that paints all
  // of its area (a backdrop: the shade under it would never show), stacked
  // just under the owner's side of that widget. It follows the owner for as long as both live: its place
  // and size, whether it shows, its parents and their stacking; it goes
  // when the owner goes. It takes no clicks.
  Shade(QWidget* owner, QMargins room, std::function<void(QPainter&)> paint);
  QMargins room() const { return around; }
  // Says that `widget` paints all of its area though Qt is not told so (a
  // page's backdrop): a shade under it would never show, so one climbing
  // to it stays in it.
  static void paintsWhole(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place();
  void watch(std::vector<QPointer<QWidget>> chain);
  QPointer<QWidget> owner;
  QMargins around;
  // Where the owner's top-left corner lies in the shade.
  QPoint ownerAt;
  std::function<void(QPainter&)> paint;
  // The owner and its parents up to (not including) the shade's own
  // parent: a move of any of them moves the shadow.
  std::vector<QPointer<QWidget>> watched;
};
