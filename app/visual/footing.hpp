#pragma once
// The footer under a scrolled view: the row of what a page or a sheet is
// for (its Add, its Save…, its Install…), which never scrolls out of sight
// however far the content above it runs on. While that content runs on
// under the view, a hairline at the footer's top edge tells the two apart,
// as a list's edge under a bar of buttons. A footer whose row is hidden
// takes no room.

#include "visual/theme.hpp"

#include <QMargins>
#include <QWidget>

class Footing : public QWidget {
  Q_OBJECT
 public:
  // Holds `row` (taken) with `margins` around it; the hairline runs along
  // the top edge, inside the side margins.
  Footing(QWidget* row, QMargins margins, QWidget* parent = nullptr);

  QWidget* row() const { return row_; }
  void setScheme(ColorScheme scheme);
  // Whether the hairline shows: while the content above runs on below the
  // view's edge.
  void setRuled(bool ruled);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* row_;
  QMargins margins_;
  ColorScheme scheme_ = ColorScheme::light;
  bool ruled_ = false;
};
