#include "visual/fold_fade.hpp"

#include "visual/scrolling.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Where the screens check reads the line: -1 when there is none.
constexpr const char* lineName = "foldLine";

}  // namespace

FoldFade::FoldFade(QAbstractScrollArea* area) : QWidget(area), area_(area), viewport_(area->viewport()) {
  setObjectName(QStringLiteral("foldFade"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  viewport_->installEventFilter(this);
  area->setProperty(lineName, -1);
  hide();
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
  const double line = std::max(0.0, Fold::fall(items, top, most));
  if (line >= most) return line;
  // What the fade's least height would cut may end inside the view: a
  // card short enough to be held whole, all of it in sight. The line goes
  // under it, the fade shorter, rather than up above it, which would fade
  // the whole card as if it ran on past the edge.
  double under = top + most;
  for (bool grew = true; grew;) {
    grew = false;
    for (const Fold::Span& item : items) {
      if (item.holds != Fold::Edges::top && item.top < under && under < item.bottom) {
        under = item.bottom;
        grew = true;
      }
    }
  }
  return under <= top + view ? under - top : line;
}

double FoldFade::opacity(double along) {
  const double t = std::clamp(along, 0.0, 1.0);
  return 1 - t * t;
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
  area_->setProperty(lineName, line_ ? int(*line_) : -1);
  place();
}

void FoldFade::place() {
  const QRect view = viewport_->geometry();
  if (!line_ || *line_ >= view.height()) {
    hide();
    return;
  }
  setGeometry(view.left(), view.top() + int(*line_), view.width(), view.height() - int(*line_));
  raise();
  show();
  update();
}

void FoldFade::paintEvent(QPaintEvent* event) {
  if (!line_ || size().isEmpty()) return;
  const qreal scale = devicePixelRatioF();
  QImage behind(size() * scale, QImage::Format_ARGB32_Premultiplied);
  behind.setDevicePixelRatio(scale);
  behind.fill(Qt::transparent);
  {
    QPainter painter(&behind);
    // What lies behind the band: each widget from the window down to the
    // area as it draws itself, without its children.
    std::vector<QWidget*> chain;
    for (QWidget* each = area_; each; each = each->isWindow() ? nullptr : each->parentWidget()) chain.push_back(each);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      QWidget* each = *it;
      const QPoint at = mapTo(each, QPoint(0, 0));
      const QRegion band = QRegion(QRect(at, size())) & each->rect();
      if (band.isEmpty()) continue;
      // The region's corner lands where it lies under the band. Only a
      // window draws its background unasked; a widget as it fills itself.
      each->render(&painter, band.boundingRect().topLeft() - at, band,
                   each->isWindow() ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : QWidget::RenderFlags());
    }
    // Clear at the line, whole at the edge: the content under it fades
    // out as opacity() says.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient veil(0, 0, 0, height());
    constexpr int steps = 8;
    for (int i = 0; i <= steps; ++i) {
      const double along = double(i) / steps;
      veil.setColorAt(along, QColor::fromRgbF(0, 0, 0, float(1 - opacity(along))));
    }
    painter.fillRect(rect(), veil);
  }
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.drawImage(QPoint(0, 0), behind);
}

bool FoldFade::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) place();
  return QWidget::eventFilter(watched, event);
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
