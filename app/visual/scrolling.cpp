#include "visual/scrolling.hpp"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace Scrolling {

void holdSeeThrough(QScrollArea* area, QWidget* content) {
  area->setWidget(content);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
}

void inkBar(QScrollBar* bar, ColorScheme scheme) {
  QColor handle = Theme::ink(scheme);
  handle.setAlphaF(0.32f);
  const QString colour = handle.name(QColor::HexArgb);
  if (bar->orientation() == Qt::Vertical) {
    bar->setStyleSheet(QString("QScrollBar:vertical { background: transparent; width: 11px; margin: 2px 2px 2px 0; }"
                               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px;"
                               " margin: 0 2px; }"
                               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                           .arg(colour));
  } else {
    bar->setStyleSheet(QString("QScrollBar:horizontal { background: transparent; height: 11px; margin: 0 2px 2px 2px; }"
                               "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 28px;"
                               " margin: 2px 0; }"
                               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
                           .arg(colour));
  }
}

void inkBars(QAbstractScrollArea* area, ColorScheme scheme) {
  inkBar(area->verticalScrollBar(), scheme);
  inkBar(area->horizontalScrollBar(), scheme);
}

namespace {

// Keeps the indicator along the viewport's right edge.
class IndicatorPlace : public QObject {
 public:
  IndicatorPlace(QScrollArea* area, QScrollBar* bar) : QObject(bar), area(area), bar(bar) {}

  void place() {
    const int width = bar->sizeHint().width();
    const QRect view = area->viewport()->geometry();
    bar->setGeometry(view.right() + 1 - width, view.top(), width, view.height());
    bar->setPageStep(area->verticalScrollBar()->pageStep());
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) place();
    return false;
  }

 private:
  QScrollArea* area;
  QScrollBar* bar;
};

}  // namespace

QScrollBar* indicatorOver(QScrollArea* area, ColorScheme scheme) {
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* bar = new QScrollBar(Qt::Vertical, area);
  bar->setObjectName("scrollIndicator");
  bar->hide();
  inkBar(bar, scheme);
  QScrollBar* own = area->verticalScrollBar();
  QObject::connect(own, &QScrollBar::rangeChanged, bar, [area, bar](int min, int max) {
    bar->setRange(min, max);
    bar->setPageStep(area->verticalScrollBar()->pageStep());
    bar->setVisible(max > min);
    bar->raise();
  });
  QObject::connect(own, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
  QObject::connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
  auto* place = new IndicatorPlace(area, bar);
  area->viewport()->installEventFilter(place);
  place->place();
  return bar;
}

}  // namespace Scrolling
