#include "visual/window_sheet.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <cmath>

#include "visual/access_settings.hpp"
#include "visual/animation.hpp"
#include "visual/backdrops.hpp"
#include "visual/fold_fade.hpp"
#include "visual/footing.hpp"
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"
#include "visual/surface_paint.hpp"

QRectF SheetPlace::frame(QSizeF room, double width, double content) {
  const double wide = std::max(0.0, std::min(width, room.width() - 2 * margin));
  const double tall = std::max(0.0, std::min(content, room.height() - 2 * margin));
  return QRectF((room.width() - wide) / 2, margin, wide, tall);
}

QRectF SheetPlace::cast(QRectF sheet, QSizeF room) {
  // As far as the blur reaches past what casts it.
  const QMarginsF reach = SurfacePaint::shadowRoom(shadowRadius, QPointF());
  return sheet.translated(0, shadowY).intersected(QRectF(QPointF(), room).marginsRemoved(reach));
}

QColor SheetPlace::veil(ColorScheme scheme) {
  return QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.4f : 0.18f);
}

QColor SheetPlace::shadow(ColorScheme scheme) {
  return QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.6f : 0.3f);
}

namespace {

QPainterPath rounded(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, SheetPlace::corner, SheetPlace::corner);
  return path;
}

// Dims the window under a sheet, casts the sheet's shadow and takes every
// click that misses the sheet, so nothing under it can be reached.
class SheetVeil : public QWidget {
 public:
  SheetVeil(QWidget* window, WindowSheet* sheet) : QWidget(window), sheet(sheet) {
    setObjectName("sheetVeil");
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!sheet) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = sheet->scheme();
    painter.fillRect(rect(), SheetPlace::veil(scheme));
    if (sheet->isVisible())
      SurfacePaint::shadow(painter, rounded(SheetPlace::cast(QRectF(sheet->geometry()), QSizeF(size()))),
                           SheetPlace::shadow(scheme), SheetPlace::shadowRadius, QPointF());
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }

 private:
  QPointer<WindowSheet> sheet;
};

// What the sheet scrolls. The area gives it no less than its least height;
// at the sheet's width that is the height it needs there, as the sheet
// measures it, not the taller height its word-wrapped labels ask at a
// narrower width (which would scroll a sheet that fits and leave a gap
// under its content).
class SheetContent : public QWidget {
 public:
  explicit SheetContent(int width) : wide(width) {}
  void setWide(int width) { wide = width; }
  QSize minimumSizeHint() const override {
    QSize least = QWidget::minimumSizeHint();
    if (hasHeightForWidth()) least.setHeight(heightForWidth(wide));
    return least;
  }

 private:
  int wide;
};

}  // namespace

WindowSheet::WindowSheet(QWidget* window, QWidget* body, int width, QMargins padding,
                         std::function<void(ColorScheme)> scheme, Motion::Timeline& timeline)
    : QDialog(window), host(window), padded(padding), timeline(timeline), width_(width), told(std::move(scheme)) {
  // A part of its window, not a window of its own.
  setWindowFlags(Qt::Widget);
  setAttribute(Qt::WA_NoSystemBackground);
  worn = PlatformAppearance::of(palette());

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  area = new QScrollArea(this);
  area->setObjectName("sheetScroll");
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  frame->addWidget(area);

  content = new SheetContent(width);
  content->setObjectName("sheetContent");
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(padding);
  column->setSpacing(16);
  body->setParent(content);
  column->addWidget(body);
  Scrolling::holdSeeThrough(area, content);
  indicators = new Scrolling::Indicators(area, worn, {.ends = int(SheetPlace::corner)}, timeline);
  fade = new FoldFade(area);
  // The fold and the hairline over the footer follow what lies below the
  // view.
  QScrollBar* bar = area->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { fold(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this](int least, int most) {
    // Grown past its view while up (a code that came), it says so a moment
    // as it would have opened.
    const bool now = most > least;
    if (now && !scrolls && isVisible()) indicators->flash();
    scrolls = now;
    fold();
  });
  Scrolling::revealWith(area, [this](QWidget* part) { reveal(part); });
  // The content grows and shrinks as its parts come and go; the sheet
  // follows it.
  content->installEventFilter(this);

  if (host) {
    veilView = new SheetVeil(host, this);
    veilView->hide();
    host->installEventFilter(this);
  }
  setFixedWidth(width);
  // Reduce Transparency turned on or off while the sheet is up: its glass
  // is taken again, plain or not.
  connect(&AccessSettings::shared(), &AccessSettings::changed, this, [this] {
    if (!isVisible()) return;
    takeGlass();
    update();
  });
}

WindowSheet::~WindowSheet() {
  if (host) host->removeEventFilter(this);
  delete veilView.data();
}

void WindowSheet::setFooter(QWidget* footer) {
  delete footing;
  footing = new Footing(footer, QMargins(padded.left(), 16, padded.right(), padded.bottom()), this);
  footing->setScheme(worn);
  layout()->addWidget(footing);
  // The footer takes the body's bottom padding.
  content->layout()->setContentsMargins(padded.left(), padded.top(), padded.right(), 0);
  footing->installEventFilter(this);
  // Shown now, not on the next turn as a part added to a shown sheet
  // would be: the room it takes decides where the view ends.
  if (isVisible()) footing->show();
  place();
}

QRect WindowSheet::placed() const {
  if (!host) return geometry();
  const QSizeF room(host->size());
  const int wide = int(SheetPlace::frame(room, width_, 0).width());
  return SheetPlace::frame(room, width_, contentHeight(wide)).toRect();
}

double WindowSheet::contentHeight(int wide) const {
  const auto tallness = [wide](const QWidget* part) {
    return part->hasHeightForWidth() ? part->heightForWidth(wide) : part->sizeHint().height();
  };
  return tallness(content) + (footing ? tallness(footing) : 0);
}

QSize WindowSheet::wanted() const {
  const double margins = 2 * SheetPlace::margin;
  return QSize(int(std::ceil(width_ + margins)), int(std::ceil(contentHeight(width_) + margins)));
}

void WindowSheet::place() {
  if (!host) return;
  QRect frame = placed();
  if (frame.width() != width()) {
    setFixedWidth(frame.width());
    static_cast<SheetContent*>(content)->setWide(frame.width());
  }
  if (frame != geometry()) setGeometry(frame);
  // At rest the content shows whole down to a fold between two of its
  // items and fades out under it. The items lie where the content's
  // layouts put them at the sheet's width, laid out now rather than when
  // their turn comes.
  if (!isVisible()) return placeVeil();
  layOut();
  clearTop();
  fold();
  placeVeil();
  // Made shorter or taller with the window, the sheet brings what it is
  // for (its Save…) back into sight where that fell under the fold.
  if (frame.height() != heightPlaced) {
    heightPlaced = frame.height();
    keepMainActionInSight();
  }
}

void WindowSheet::keepMainActionInSight() {
  if (gliding && gliding->moving()) return;
  for (QWidget* each : content->findChildren<QWidget*>()) {
    if (!Scrolling::isMainAction(each) || !each->isVisibleTo(content)) continue;
    const int top = each->mapTo(content, QPoint(0, 0)).y() - area->verticalScrollBar()->value();
    const int fold = fade->line() ? int(*fade->line()) : area->viewport()->height();
    if (top < 0 || top + each->height() > fold) reveal(each);
    return;
  }
}

void WindowSheet::clearTop() {
  // A view left scrolled where the content has since shrunk or moved (the
  // bar held at its new end) comes back to a top edge between items; one
  // on its way somewhere is left to arrive.
  if (gliding && gliding->moving()) return;
  QScrollBar* bar = area->verticalScrollBar();
  const double view = area->viewport()->height();
  const double clear = std::max(view - FoldFade::least, 1.0);
  const double highest = std::max(0.0, content->height() - view);
  const std::vector<Fold::Span> items = Fold::forView(Scrolling::items(content), clear);
  const double from = bar->value();
  if (!Fold::cuts(items, from, Fold::Edges::top)) return;
  // The nearer of the offsets that clear it, up to show what it cuts whole
  // or down past it: what the view was brought to stays in sight.
  const double up = Fold::clearTop(items, from, 0, highest);
  double down = Fold::clearTop(items, from, from, highest);
  // Held at the content's end a few pixels short of the space under what
  // it cuts, the view would rest on a sliver of it: the end of the content
  // gains those pixels (at most the fade's height, and never given back
  // while the sheet is up, so the range never swings).
  const double past = Fold::clearTop(items, from, from, std::numeric_limits<double>::max());
  const int more = int(std::ceil(past - highest));
  if (Fold::cuts(items, down, Fold::Edges::top) && more > 0 && tail + more <= FoldFade::least) {
    tail += more;
    QMargins margins = content->layout()->contentsMargins();
    margins.setBottom(margins.bottom() + more);
    content->layout()->setContentsMargins(margins);
    layOut();
    down = past;
  }
  const double to = from - up <= down - from ? std::floor(up) : std::ceil(down);
  bar->setValue(int(std::lround(to)));
}

void WindowSheet::fold() {
  const double view = area->viewport()->height();
  const std::optional<double> line = isVisible() ? FoldFade::lineOf(
                                                       Fold::forView(Scrolling::items(content), view - FoldFade::least),
                                                       area->verticalScrollBar()->value(), view, content->height())
                                                 : std::nullopt;
  fade->setLine(line);
  if (footing) footing->setRuled(moreBelow());
}

void WindowSheet::placeVeil() {
  if (!veilView) return;
  veilView->setGeometry(host->rect());
  veilView->update();
}

void WindowSheet::layOut() {
  layout()->activate();
  Scrolling::layOutNow(content);
}

bool WindowSheet::moreBelow() const {
  const QScrollBar* bar = area->verticalScrollBar();
  return bar->value() < bar->maximum();
}

WindowSheet* WindowSheet::holding(QWidget* part) {
  for (QWidget* each = part ? part->parentWidget() : nullptr; each; each = each->parentWidget())
    if (auto* sheet = qobject_cast<WindowSheet*>(each)) return sheet;
  return nullptr;
}

void WindowSheet::reveal(QWidget* part) {
  if (!part || !content->isAncestorOf(part)) return;
  if (placed() != geometry()) setGeometry(placed());
  layOut();
  // Whole above the fold: the view less the fade's least height.
  const double view = area->viewport()->height();
  const double clear = std::max(view - FoldFade::least, 1.0);
  const double top = part->mapTo(content, QPoint(0, 0)).y();
  QScrollBar* bar = area->verticalScrollBar();
  const double highest = std::max(0.0, content->height() - view);
  const std::vector<Fold::Span> items = Fold::forView(Scrolling::items(content), clear);
  const Fold::Span want{top, top + part->height(), Fold::Edges::both, Scrolling::revealedWhole(part)};
  // Below: the least offset that shows it whole above the fold. Above, or
  // where none does: the nearest whose top edge and fold cut nothing.
  const std::optional<double> at = want.top >= bar->value() ? Fold::showing(items, want, clear, content->height())
                                                            : std::nullopt;
  const double to = at ? std::min(*at, highest) : Fold::scrollTo(items, want, bar->value(), clear, 0, highest);
  if (std::lround(to) == bar->value()) return;
  if (!gliding) gliding = std::make_unique<Scrolling::Glide>(bar, timeline);
  gliding->to(to, SheetPlace::revealTime, [this] { place(); });
}

void WindowSheet::takeGlass() {
  if (size().isEmpty()) return;
  plain = AccessSettings::shared().current().reduceTransparency;
  const qreal scale = devicePixelRatioF();
  QImage behind;
  if (!plain && host) {
    behind = QImage(size() * scale, QImage::Format_ARGB32_Premultiplied);
    behind.setDevicePixelRatio(scale);
    behind.fill(Theme::ground(worn));
    for (QObject* child : host->children()) {
      auto* under = qobject_cast<QWidget*>(child);
      if (!under || under == this || under == veilView || under->isWindow() || !under->isVisible()) continue;
      const QRect source = QRect(pos() - under->pos(), size()) & under->rect();
      if (source.isEmpty()) continue;
      under->render(&behind, source.topLeft() + under->pos() - pos(), QRegion(source),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
  }
  glass = QImage(size() * scale, QImage::Format_ARGB32_Premultiplied);
  glass.setDevicePixelRatio(scale);
  glass.fill(Qt::transparent);
  QPainter painter(&glass);
  painter.setRenderHint(QPainter::Antialiasing);
  SheetGlass::paint(painter, QRectF(rect()), worn, plain, behind);
}

void WindowSheet::paintEvent(QPaintEvent*) {
  if (glass.isNull() || glass.size() != size() * devicePixelRatioF()) takeGlass();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(rounded(QRectF(rect())));
  painter.drawImage(QPointF(0, 0), glass);
}

void WindowSheet::showEvent(QShowEvent* event) {
  place();
  if (veilView) {
    veilView->show();
    veilView->raise();
  }
  raise();
  takeGlass();
  QDialog::showEvent(event);
  // Opened on more than it shows, it says so a moment.
  indicators->flash();
  // The keys come to the sheet while it is up.
  QWidget* held = window()->focusWidget();
  if (held != this && !isAncestorOf(held)) {
    focusBefore = held;
    setFocus(Qt::OtherFocusReason);
  }
}

void WindowSheet::hideEvent(QHideEvent* event) {
  if (veilView) veilView->hide();
  // The room the content's end gained goes with the sheet.
  if (tail > 0) {
    QMargins margins = content->layout()->contentsMargins();
    margins.setBottom(margins.bottom() - tail);
    content->layout()->setContentsMargins(margins);
    tail = 0;
  }
  QDialog::hideEvent(event);
  // Only when the sheet itself goes, not its window with it. Left inside,
  // the focus would go on to the next control after the sheet as if Tab
  // had taken it there.
  if (isHidden()) giveFocusBack();
}

void WindowSheet::giveFocusBack() {
  QWidget* held = window()->focusWidget();
  if (held && held != this && !isAncestorOf(held)) return;
  const auto takes = [this](const QWidget* widget) {
    return widget && widget != this && !isAncestorOf(widget) && widget->window() == window() && widget->isVisible() &&
           widget->isEnabled();
  };
  QWidget* back = focusBefore;
  focusBefore = nullptr;
  if (!takes(back)) {
    back = nullptr;
    for (QWidget* next = window()->nextInFocusChain(); next && next != window(); next = next->nextInFocusChain())
      if (takes(next) && (next->focusPolicy() & Qt::TabFocus)) {
        back = next;
        break;
      }
  }
  // As a window gives the focus back when it is in front again: a control
  // wears the ring again only when it wore it before.
  if (back) back->setFocus(Qt::ActiveWindowFocusReason);
  else if (held) held->clearFocus();
}

void WindowSheet::wear(ColorScheme scheme) {
  if (scheme == worn) return;
  worn = scheme;
  indicators->setScheme(worn);
  if (footing) footing->setScheme(worn);
  if (told) told(worn);
  if (isVisible()) takeGlass();
  update();
  if (veilView) veilView->update();
}

void WindowSheet::keyPressEvent(QKeyEvent* event) {
  QDialog::keyPressEvent(event);
  // Keys stop at the sheet: the window under it is out of reach while it
  // is up.
  event->accept();
}

void WindowSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) wear(PlatformAppearance::of(palette()));
}

bool WindowSheet::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == content || (footing && watched == footing)) && event->type() == QEvent::LayoutRequest) {
    place();
  } else if (watched == content && event->type() == QEvent::Resize) {
    // The content says it changed before the scroll area has given it its
    // new size, and its items stand where they will only once it has: the
    // fold is placed again then, once the resizing that brought this one
    // is over (placed inside it, the sheet would read sizes half made).
    placeLater.ask();
  } else if (watched == host && event->type() == QEvent::Resize) {
    place();
    if (isVisible()) takeGlass();
  }
  return QDialog::eventFilter(watched, event);
}
