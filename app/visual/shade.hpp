#pragma once
// What a widget casts past its own edges (a shadow), drawn by a sibling
// just under it and `room` wider on every side: the widget takes only its
// own box in a layout, and the shadow still fades out fully instead of
// stopping with a straight edge at the widget's.

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class Shade : public QWidget {
 public:
  // `paint` draws in the owner's coordinates (the owner's box lies `room`
  // inside the shade). The shade follows the owner for as long as both
  // live: its place and size, whether it shows, its parent and its
  // stacking; it goes when the owner goes. It takes no clicks.
  Shade(QWidget* owner, QMargins room, std::function<void(QPainter&)> paint);
  QMargins room() const { return around; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place();
  QPointer<QWidget> owner;
  QMargins around;
  std::function<void(QPainter&)> paint;
};
