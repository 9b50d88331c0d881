#include "visual/fold_fade.hpp"

#include "visual/scrolling.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Where the screens check reads the line: -1 when there is none.
constexpr const char* lineName = "foldLine";

}  // namespace

FoldFade::FoldFade(QAbstractScrollArea* area) : QObject(area), area_(area), viewport_(area->viewport()) {
  viewport_->installEventFilter(this);
  area->setProperty(lineName, -1);
}

FoldFade::~FoldFade() = default;

std::optional<double> FoldFade::lineOf(const std::vector<Fold::Span>& items, double top, double view, double end,
                                       double fade) {
  if (top + view >= end - 0.5) return std::nullopt;
  // A range that runs on over nothing hides nothing.
  const bool below = std::any_of(items.begin(), items.end(), [&](const Fold::Span& item) {
    return item.bottom > top + view + 0.5 && item.bottom > item.top;
  });
  if (!below) return std::nullopt;
  const double most = std::max(view - fade, 0.0);
  return std::max(0.0, Fold::fall(items, top, most));
}

double FoldFade::opacity(double along) {
  const double t = std::clamp(along, 0.0, 1.0);
  return 1 - t * t;
}

double FoldFade::readable(double line, double edge) {
  // 1 - t² falls to a third at t = √(2/3).
  return line + (edge - line) * std::sqrt(2.0 / 3.0);
}

std::optional<int> FoldFade::of(const QAbstractScrollArea* area) {
  bool ok = false;
  const int line = area->property(lineName).toInt(&ok);
  if (!ok || line < 0) return std::nullopt;
  return line;
}

void FoldFade::setLine(std::optional<double> line) {
  if (line) *line = std::round(*line);
  if (line == line_) return;
  line_ = line;
  apply();
}

void FoldFade::apply() {
  QWidget* viewport = viewport_;
  height_ = viewport->height();
  area_->setProperty(lineName, line_ ? int(*line_) : -1);
  if (!line_ || *line_ >= height_) {
    // Nothing below: the content draws itself, with no picture taken of it.
    if (effect_) {
      viewport->setGraphicsEffect(nullptr);
      effect_ = nullptr;
    }
    return;
  }
  if (!effect_) {
    effect_ = new QGraphicsOpacityEffect(viewport);
    viewport->setGraphicsEffect(effect_);
  }
  QLinearGradient mask(0, *line_, 0, height_);
  constexpr int steps = 8;
  for (int i = 0; i <= steps; ++i) {
    const double along = double(i) / steps;
    mask.setColorAt(along, QColor::fromRgbF(0, 0, 0, float(opacity(along))));
  }
  effect_->setOpacityMask(QBrush(mask));
}

bool FoldFade::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize && viewport_->height() != height_) apply();
  return QObject::eventFilter(watched, event);
}

namespace {

// A fade whose line is found again from its area's content.
class Following : public QObject {
 public:
  Following(QScrollArea* area, FoldFade* fade) : QObject(area), area(area), fade(fade) {
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { find(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { find(); });
    area->viewport()->installEventFilter(this);
    if (area->widget()) area->widget()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) find();
    return QObject::eventFilter(watched, event);
  }

 private:
  void find() {
    QWidget* content = area->widget();
    if (!content) return fade->setLine(std::nullopt);
    const double view = area->viewport()->height();
    const double top = area->verticalScrollBar()->value();
    fade->setLine(FoldFade::lineOf(Fold::forView(Scrolling::items(content), view - FoldFade::least), top, view,
                                   content->height()));
  }
  QScrollArea* area;
  FoldFade* fade;
};

}  // namespace

FoldFade* FoldFade::follow(QScrollArea* area) {
  auto* fade = new FoldFade(area);
  new Following(area, fade);
  return fade;
}
