#pragma once
// A layout of one widget, placed by its edges rather than by margins.
//
// A surface that keeps room for its shadow inside its own widget is laid
// by where its visible edge goes: the distance from the holder's edge to
// the surface is less than the room, so the widget must reach past the
// holder. QLayout takes a negative margin for "the style's default", so
// the holder's layout cannot say that; this one can.

#include <QLayout>
#include <QMarginsF>

#include <optional>

class EdgeLayout : public QLayout {
 public:
  // `edges`: the widget's edges inside the holder's; a negative edge
  // reaches past the holder. `widest`: at most this wide, centred.
  // `fill`: the widget takes the holder's whole height; otherwise it takes
  // its own height for its width, at the top.
  struct Placing {
    QMarginsF edges;
    std::optional<int> widest = std::nullopt;
    bool fill = true;
  };

  EdgeLayout(QWidget* holder, Placing placing);
  ~EdgeLayout() override;

  // Where the widget goes in `rect`: plain arithmetic the layout and its
  // tests share.
  static QRect place(const QRect& rect, const Placing& placing, int heightForWidth);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  Qt::Orientations expandingDirections() const override;

 private:
  int innerWidth(int width) const;
  // The widget's own height at `inner` width.
  int natural(int inner) const;
  QSize outer(QSize inner) const;
  QLayoutItem* item_ = nullptr;
  Placing placing_;
};
