#include "screen_checks.hpp"

#include "visual/surface_paint.hpp"
#include "visual/tile_button.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Screens {

namespace {

double channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

// Whether a widget is seen at all: shown, with a size, and not faded out
// by an opacity effect of its own or of a parent.
bool seen(const QWidget* widget, const QWidget* window) {
  if (widget->width() <= 1 || widget->height() <= 1) return false;
  for (const QWidget* each = widget; each; each = each->parentWidget()) {
    if (!each->isVisible()) return false;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(each->graphicsEffect())) {
      if (effect->isEnabled() && effect->opacity() < 0.05) return false;
    }
    if (each == window) break;
  }
  return true;
}

QString textOf(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text();
  return {};
}

bool isControl(const QWidget* widget) {
  // A label laid out unseen (its text clear) only holds room.
  if (auto* label = qobject_cast<const QLabel*>(widget))
    return !label->text().trimmed().isEmpty() && label->palette().color(label->foregroundRole()).alpha() > 0;
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget);
}

// The scroll area whose viewport `widget` is, if it is one.
const QAbstractScrollArea* viewportOf(const QWidget* widget) {
  auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
  return area && area->viewport() == widget ? area : nullptr;
}

// The part of `widget` a user sees, in window coordinates: cut by every
// parent, a scroll area's viewport included.
QRect visibleRect(const QWidget* widget, const QWidget* window) {
  QRect rect = widget->rect();
  for (const QWidget* each = widget; each != window && each->parentWidget(); each = each->parentWidget()) {
    rect.translate(each->pos());
    rect &= each->parentWidget()->rect();
  }
  return rect;
}

struct Control {
  QWidget* widget;
  QRect shown;  // window coordinates, cut by the parents
};

bool isAncestor(const QWidget* maybe, const QWidget* of) {
  for (const QWidget* each = of->parentWidget(); each; each = each->parentWidget())
    if (each == maybe) return true;
  return false;
}

// The child of `common` that holds `widget`.
QWidget* branch(QWidget* widget, const QWidget* common) {
  QWidget* each = widget;
  while (each->parentWidget() != common) each = each->parentWidget();
  return each;
}

QWidget* commonAncestor(QWidget* a, QWidget* b) {
  for (QWidget* each = a->parentWidget(); each; each = each->parentWidget())
    if (isAncestor(each, b)) return each;
  return nullptr;
}

// A widget drawn alone, with its children, on a transparent picture.
const QImage& alone(QWidget* widget, std::map<QWidget*, QImage>& drawn) {
  auto found = drawn.find(widget);
  if (found != drawn.end()) return found->second;
  QImage picture(widget->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  // A masked widget is drawn from its mask's corner, not its own.
  const QPoint corner = widget->mask().isEmpty() ? QPoint() : widget->mask().boundingRect().topLeft();
  widget->render(&picture, corner, QRegion(), QWidget::DrawChildren);
  return drawn.emplace(widget, std::move(picture)).first->second;
}

// `area` (logical) in the device pixels of `picture`.
QRect inPixels(const QImage& picture, const QRect& area) {
  const double scale = picture.devicePixelRatio();
  if (scale == 1) return area & picture.rect();
  return QRect(QPoint(int(std::floor(area.left() * scale)), int(std::floor(area.top() * scale))),
               QPoint(int(std::ceil((area.right() + 1) * scale)) - 1, int(std::ceil((area.bottom() + 1) * scale)) - 1)) &
         picture.rect();
}

// The share of `area` (in the picture's coordinates) drawn over at 80 %
// opacity or more; what lies outside the picture is not covered.
double coveredShare(const QImage& picture, const QRect& area) {
  if (area.isEmpty()) return 0;
  const QRect inside = area & picture.rect();
  long covered = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (qAlpha(picture.pixel(x, y)) >= 204) ++covered;
  return double(covered) / (double(area.width()) * area.height());
}

// The colour of `area` that stands out most from `ground`.
QColor strongest(const QImage& picture, const QRect& area, const QColor& ground) {
  const QRect inside = inPixels(picture, area);
  QColor best = ground;
  double most = 1;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor here = QColor::fromRgb(picture.pixel(x, y));
      const double ratio = contrast(here, ground);
      if (ratio > most) {
        most = ratio;
        best = here;
      }
    }
  return best;
}

QString figure(double value) { return QString::number(value, 'f', 2); }

// The colour most of the device pixels of `area` that `counts` takes have,
// in steps of 8 per channel.
QColor mostCommon(const QImage& picture, const QRect& area, const std::function<bool(QPoint)>& counts) {
  const QRect inside = inPixels(picture, area);
  std::map<QRgb, int> tally;
  std::map<QRgb, QRgb> sample;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (counts && !counts(QPoint(x, y))) continue;
      const QRgb pixel = picture.pixel(x, y);
      const QRgb key = qRgb(qRed(pixel) & ~7, qGreen(pixel) & ~7, qBlue(pixel) & ~7);
      ++tally[key];
      sample.emplace(key, pixel);
    }
  if (tally.empty()) return {};
  const auto most = std::max_element(tally.begin(), tally.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  return QColor::fromRgb(sample[most->first]);
}

// The ground behind a label's words: the most common colour of its shown
// part where its words leave the picture bare. Bold words can cover more of
// their box than any one shade of a textured ground (glass over pipes).
QColor groundBehind(QLabel* label, const QRect& shown, const QImage& picture) {
  const double scale = picture.devicePixelRatio();
  QImage words(label->size() * scale, QImage::Format_ARGB32_Premultiplied);
  words.setDevicePixelRatio(scale);
  words.fill(Qt::transparent);
  label->render(&words, QPoint(), QRegion(), QWidget::DrawChildren);
  const QPoint at = QPointF(QPointF(label->mapTo(label->window(), QPoint(0, 0))) * scale).toPoint();
  const QColor bare = mostCommon(picture, shown, [&](QPoint pixel) {
    const QPoint in = pixel - at;
    return !words.rect().contains(in) || qAlpha(words.pixel(in)) == 0;
  });
  return bare.isValid() ? bare : commonColour(picture, shown);
}

void checkInside(const Control& control, QWidget* window, QStringList& found) {
  // Each parent must hold the control, except a scroll area's viewport:
  // the content it shows can be scrolled to.
  QRect rect = control.widget->rect();
  for (QWidget* each = control.widget; each != window && each->parentWidget(); each = each->parentWidget()) {
    rect.translate(each->pos());
    QWidget* parent = each->parentWidget();
    if (viewportOf(parent)) {
      rect = parent->parentWidget()->rect().translated(-parent->pos());
      continue;
    }
    const QRect room = parent->rect().adjusted(-1, -1, 1, 1);
    if (!room.contains(rect)) {
      found << QStringLiteral("%1 lies outside %2 (%3,%4 %5x%6 in %7x%8)")
                   .arg(describe(control.widget), parent == window ? QStringLiteral("its window") : describe(parent))
                   .arg(rect.x())
                   .arg(rect.y())
                   .arg(rect.width())
                   .arg(rect.height())
                   .arg(parent->width())
                   .arg(parent->height());
      return;
    }
  }
}

void checkCut(const Control& control, QStringList& found) {
  auto* label = qobject_cast<QLabel*>(control.widget);
  const QString text = textOf(control.widget);
  if (text.isEmpty() || text.endsWith(QChar(0x2026))) return;
  const QFontMetrics metrics(control.widget->font());
  if (label) {
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
      return;
    const QRect room = label->contentsRect();
    const int indent = std::max(0, label->indent()) + label->margin() * 2;
    if (!label->wordWrap()) {
      const int needed = metrics.horizontalAdvance(text) + indent;
      if (needed > room.width() + 1)
        found << QStringLiteral("%1 is cut: its text needs %2 px, it has %3").arg(describe(label)).arg(needed).arg(room.width());
      if (metrics.height() * (text.count('\n') + 1) > room.height() + 2)
        found << QStringLiteral("%1 is cut: its text needs %2 px of height, it has %3")
                     .arg(describe(label))
                     .arg(metrics.height())
                     .arg(room.height());
    } else {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height() + 2)
        found << QStringLiteral("%1 is cut: its lines need %2 px, it has %3").arg(describe(label)).arg(needed).arg(label->height());
    }
    return;
  }
  // A tile wraps its title under its symbol: cut when a word is wider than
  // the tile's room or the lines are taller than it.
  if (auto* tile = qobject_cast<TileButton*>(control.widget)) {
    const SurfacePaint::TileTitle title = SurfacePaint::tileTitle(QRectF(tile->rect()), tile->text());
    if (title.needed.width() > title.room.width() + 1)
      found << QStringLiteral("%1 is cut: its title needs %2 px, it has %3")
                   .arg(describe(tile))
                   .arg(std::ceil(title.needed.width()))
                   .arg(std::floor(title.room.width()));
    if (title.needed.height() > title.room.height() + 2)
      found << QStringLiteral("%1 is cut: its title's lines need %2 px, it has %3")
                   .arg(describe(tile))
                   .arg(std::ceil(title.needed.height()))
                   .arg(std::floor(title.room.height()));
    return;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control.widget)) {
    const int needed = metrics.horizontalAdvance(button->text());
    if (needed > button->width())
      found << QStringLiteral("%1 is cut: its title needs %2 px, it has %3").arg(describe(button)).arg(needed).arg(button->width());
  }
}

void checkContrast(const Control& control, const QImage& picture, QStringList& found) {
  QWidget* widget = control.widget;
  // A control that cannot be used now is drawn faint on purpose.
  if (!widget->isEnabled()) return;
  const QFont font = widget->font();
  const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * widget->logicalDpiY() / 72.0;
  const double needed = neededContrast(size, font.bold() || font.weight() >= QFont::DemiBold);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const QColor ground = groundBehind(label, control.shown, picture);
    const QColor ink = label->palette().color(label->foregroundRole());
    const double ratio = contrast(ink, ground);
    if (ratio < needed)
      found << QStringLiteral("%1: text %2 on %3 is %4:1, under %5:1")
                   .arg(describe(label), ink.name(), ground.name(), figure(ratio), figure(needed));
    return;
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button || button->text().trimmed().isEmpty()) return;
  // The middle of the button, where its title stands, clear of its edge.
  const QRect shown = control.shown;
  const int side = std::min(shown.height() / 2, 16);
  const QRect middle = shown.adjusted(side, shown.height() / 4, -side, -shown.height() / 4);
  if (middle.width() < 4 || middle.height() < 4) return;
  const QColor ground = commonColour(picture, middle);
  const QColor ink = strongest(picture, middle, ground);
  const double ratio = contrast(ink, ground);
  if (ratio < needed)
    found << QStringLiteral("%1: title %2 on %3 is %4:1, under %5:1")
                 .arg(describe(button), ink.name(), ground.name(), figure(ratio), figure(needed));
}

// The mean of the three channels of every pixel of a picture, read along
// its rows or, turned, along its columns, so one walk finds lines of both.
class Shades {
 public:
  explicit Shades(const QImage& picture) : image(picture), wide(picture.width()), high(picture.height()) {
    values.resize(std::size_t(wide) * std::size_t(high));
    for (int y = 0; y < high; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = 0; x < wide; ++x)
        values[std::size_t(y) * std::size_t(wide) + std::size_t(x)] = (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) / 3;
    }
  }
  void turn(bool columns) { turned = columns; }
  // Along a line, and across the lines.
  int length() const { return turned ? high : wide; }
  int depth() const { return turned ? wide : high; }
  int at(int along, int across) const {
    const int x = turned ? across : along;
    const int y = turned ? along : across;
    return values[std::size_t(y) * std::size_t(wide) + std::size_t(x)];
  }
  // Where a point along and across lies in the picture.
  QPoint point(int along, int across) const { return turned ? QPoint(across, along) : QPoint(along, across); }
  QRgb pixel(int along, int across) const {
    const QPoint at = point(along, across);
    return reinterpret_cast<const QRgb*>(image.constScanLine(at.y()))[at.x()];
  }

 private:
  const QImage& image;
  int wide;
  int high;
  bool turned = false;
  std::vector<int> values;
};

// The measures of a shadow's cut, in levels of 255 and in device pixels at
// a scale of 1.
namespace Cut {
// A shade steps by this much or more from one line to the next...
constexpr int jump = 8;
// ...and by no more than this: a bigger step is the edge of a surface.
constexpr int most = 80;
// Beside the step the shade moves this little from pixel to pixel.
constexpr int calm = 2;
// A shadow's shade moves smoothly, by no more than this from one pixel to
// the next: a surface's edge line beside its shadow is no shadow.
constexpr int smooth = 5;
// The shadow's side grows lighter towards the line by at least this much
// over `reach` pixels: it was still fading where it stops. A level is what
// rounding alone moves a flat band (a pipe's) by.
constexpr double fading = 2.0;
constexpr int reach = 3;
// A shadow darkens what lies under it alike in every channel: the dark
// side's colour is the light side's scaled, each channel within this.
constexpr double hue = 6;
// Runs shorter than this are a glyph or a corner, not a line.
constexpr int run = 12;
// At the picture's own edge: how much lighter the edge is than `reach` *
// `edgeReach` pixels in, and the run along it.
constexpr double edgeFading = 3.0;
constexpr int edgeReach = 2;
constexpr int edgeRun = 24;
}  // namespace Cut

// The mean shade of each of `lines` over [from, end) along them.
std::array<double, 3> means(const Shades& shades, int from, int end, std::array<int, 3> lines) {
  std::array<double, 3> sums{};
  for (int i = from; i < end; ++i)
    for (std::size_t k = 0; k < lines.size(); ++k) sums[k] += shades.at(i, lines[k]);
  for (double& sum : sums) sum /= end - from;
  return sums;
}

// Whether line `dark` is line `light` darkened, over [from, end) along
// them: each channel's mean the light side's scaled alike, as a shadow's
// black does and a coloured surface (a tinted button, a glow) does not.
bool darkened(const Shades& shades, int from, int end, int dark, int light) {
  double d[3] = {}, l[3] = {};
  for (int i = from; i < end; ++i) {
    const QRgb a = shades.pixel(i, dark);
    const QRgb b = shades.pixel(i, light);
    d[0] += qRed(a), d[1] += qGreen(a), d[2] += qBlue(a);
    l[0] += qRed(b), l[1] += qGreen(b), l[2] += qBlue(b);
  }
  const double scale = (d[0] + d[1] + d[2]) / std::max(1.0, l[0] + l[1] + l[2]);
  for (int k = 0; k < 3; ++k)
    if (std::abs(d[k] - l[k] * scale) / (end - from) > Cut::hue) return false;
  return true;
}

struct Run {
  int line;   // across: the line after which the step lies (or the edge)
  int from;   // along
  int to;
  bool darkFirst;
  double dark;
  double light;
};

// Steps between line `c` and `c + 1` of `shades` that are a shadow's cut.
void stepsAt(const Shades& shades, int c, int scale, std::vector<Run>& found) {
  const int reach = Cut::reach * scale;
  const int minimum = Cut::run * scale;
  int start = -1;
  bool darkFirst = false;
  const auto close = [&](int end) {
    if (start < 0) return;
    const int length = end - start;
    const int from = start;
    start = -1;
    if (length < minimum) return;
    // The dark side's rows, from the line outward, averaged over the run.
    const int d0 = darkFirst ? c : c + 1;
    const int dk = darkFirst ? c - reach : c + 1 + reach;
    const int l0 = darkFirst ? c + 1 : c;
    if (dk < 0 || dk >= shades.depth()) return;
    const auto [near, far, light] = means(shades, from, end, {d0, dk, l0});
    if (near - far < Cut::fading || light - near > Cut::most || !darkened(shades, from, end, d0, l0)) return;
    found.push_back({c, from, end - 1, darkFirst, near, light});
  };
  for (int i = 1; i < shades.length(); ++i) {
    const int a = shades.at(i, c);
    const int b = shades.at(i, c + 1);
    const int step = b - a;
    bool cut = std::abs(step) >= Cut::jump;
    const bool first = step > 0;
    if (cut) {
      // The light side is flat ground beyond the line, and the line runs
      // calm along itself: no glyph, no pipe crossing.
      const int l0 = first ? c + 1 : c;
      const int out = first ? 1 : -1;
      const int l2 = l0 + 2 * out;
      cut = l2 >= 0 && l2 < shades.depth() && std::abs(shades.at(i, l0 + out) - shades.at(i, l0)) <= Cut::calm &&
            std::abs(shades.at(i, l2) - shades.at(i, l0 + out)) <= Cut::calm &&
            std::abs(shades.at(i - 1, c) - a) <= Cut::calm && std::abs(shades.at(i - 1, c + 1) - b) <= Cut::calm;
      // The dark side darkens smoothly away from the line, towards what
      // casts it.
      const int d0 = first ? c : c + 1;
      const int in = first ? -1 : 1;
      const int reach = Cut::reach * scale;
      for (int j = 0; cut && j < reach; ++j) {
        const int here = d0 + j * in;
        const int next = here + in;
        if (next < 0 || next >= shades.depth()) {
          cut = false;
          break;
        }
        const int lighter = shades.at(i, here) - shades.at(i, next);
        cut = lighter >= -1 && lighter <= Cut::smooth;
      }
    }
    if (cut && start >= 0 && first != darkFirst) close(i);
    if (cut && start < 0) {
      start = i;
      darkFirst = first;
    } else if (!cut) {
      close(i);
    }
  }
  close(shades.length());
}

// The picture's edge at line `edge` (0 or the last) where a shadow is still
// fading as the edge cuts it: darker inward, and calm along the edge.
void fadingAtEdge(const Shades& shades, int edge, int scale, std::vector<Run>& found) {
  const int inward = edge == 0 ? 1 : -1;
  const int one = edge + inward * Cut::reach * scale;
  const int two = edge + inward * Cut::reach * scale * Cut::edgeReach;
  if (two < 0 || two >= shades.depth()) return;
  const int minimum = Cut::edgeRun * scale;
  int start = -1;
  const auto close = [&](int end) {
    if (start < 0) return;
    const int from = std::exchange(start, -1);
    const int length = end - from;
    if (length < minimum) return;
    const auto [at, in, deep] = means(shades, from, end, {edge, one, two});
    if (at - deep >= Cut::edgeFading && in > deep && at > in)
      found.push_back({edge, from, end - 1, false, deep, at});
  };
  for (int i = 1; i < shades.length(); ++i) {
    const int at = shades.at(i, edge);
    const bool fadingHere = at > shades.at(i, one) && shades.at(i, one) >= shades.at(i, two) &&
                            std::abs(at - shades.at(i - 1, edge)) <= Cut::calm;
    if (fadingHere && start < 0) start = i;
    if (!fadingHere) close(i);
  }
  close(shades.length());
}

}  // namespace

double contrast(const QColor& a, const QColor& b) {
  const double one = luminance(a);
  const double two = luminance(b);
  return (std::max(one, two) + 0.05) / (std::min(one, two) + 0.05);
}

QColor commonColour(const QImage& picture, const QRect& area) { return mostCommon(picture, area, {}); }

int spread(const QImage& picture, const QRect& area) {
  const QRect inside = inPixels(picture, area);
  int least = 255 * 3, most = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      const int sum = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
      least = std::min(least, sum);
      most = std::max(most, sum);
    }
  return most < least ? 0 : most - least;
}

bool showsBackdrop(const QImage& picture, const QRect& area) {
  const QRect inside = inPixels(picture, area);
  std::set<QRgb> colours;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) colours.insert(picture.pixel(x, y) & 0xffffff);
  return colours.size() >= 4 && spread(picture, area) >= 6;
}

bool alike(const QImage& one, const QImage& two) {
  if (one.size() != two.size() || one.format() != two.format()) return false;
  qsizetype differ = 0;
  const qsizetype least = qsizetype(one.width()) * one.height() / 200;
  for (int y = 0; y < one.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(one.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(two.constScanLine(y));
    for (int x = 0; x < one.width(); ++x)
      if (a[x] != b[x] && ++differ > least) return false;
  }
  return true;
}

double neededContrast(double pixelSize, bool bold) {
  // Large text: 18 pt, or 14 pt bold, at 96 dpi.
  const bool large = pixelSize >= 24 || (bold && pixelSize >= 18.66);
  return large ? 3.0 : 4.5;
}

QString describe(const QWidget* widget) {
  QString name = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) name += QStringLiteral("#") + widget->objectName();
  QString text = textOf(widget).simplified();
  if (text.size() > 40) text = text.left(39) + QChar(0x2026);
  if (!text.isEmpty()) name += QStringLiteral(" \"") + text + QStringLiteral("\"");
  return name;
}

QStringList check(QWidget* window, const QImage& picture, const Look& look) {
  QStringList found;
  if (look.availableHeight > 0) {
    if (window->height() > look.availableHeight)
      found << QStringLiteral("%1 is %2 px tall on a screen of %3").arg(describe(window)).arg(window->height()).arg(look.availableHeight);
    else if (window->minimumSizeHint().height() > look.availableHeight ||
             window->minimumHeight() > look.availableHeight)
      found << QStringLiteral("%1 asks for %2 px on a screen of %3")
                   .arg(describe(window))
                   .arg(std::max(window->minimumSizeHint().height(), window->minimumHeight()))
                   .arg(look.availableHeight);
  }
  if (look.backdrop) {
    // The window's top band and left edge, where only the ground shows.
    const QRect top(0, 0, window->width(), 12);
    const QRect edge(0, 0, 12, window->height());
    if (!showsBackdrop(picture, top) && !showsBackdrop(picture, edge))
      found << QStringLiteral("%1 shows a flat %2 where its backdrop belongs")
                   .arg(describe(window), commonColour(picture, top).name());
  }

  std::vector<Control> controls;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // A sheet or menu of this window is a window of its own, checked apart.
    if (widget->window() != window || !isControl(widget) || !seen(widget, window)) continue;
    const QRect shown = visibleRect(widget, window);
    if (shown.width() < 2 || shown.height() < 2) continue;
    controls.push_back({widget, shown});
  }

  // How much of `area` (window coordinates) whatever stands above a control
  // (a later sibling of it or of a parent) draws over at 80 % or more: a
  // sheet, a bubble's glass. A blurred picture of the pane is no such
  // cover: what it blurs still shows.
  std::map<QWidget*, QImage> drawn;
  const auto covered = [&](QWidget* control, const QRect& area) {
    double most = 0;
    for (QWidget* each = control; each != window && each->parentWidget(); each = each->parentWidget()) {
      const QObjectList& order = each->parentWidget()->children();
      for (qsizetype k = order.indexOf(each) + 1; k < order.size(); ++k) {
        auto* above = qobject_cast<QWidget*>(order[k]);
        if (!above || above->isWindow() || !seen(above, window) || above->inherits("Blurred")) continue;
        const QRect where = area.translated(-above->mapTo(window, QPoint(0, 0)));
        if (!where.intersects(above->rect())) continue;
        most = std::max(most, coveredShare(alone(above, drawn), where));
      }
    }
    return most;
  };
  // A control mostly under a cover is not judged by its own looks.
  std::set<QWidget*> under;
  for (const Control& control : controls)
    if (covered(control.widget, control.shown) >= 0.2) under.insert(control.widget);

  // Two controls seen one over the other: text over text, a button over a
  // label, unless a cover hides where they meet.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i].widget;
      QWidget* b = controls[j].widget;
      const QRect both = controls[i].shown & controls[j].shown;
      if (both.width() <= 2 || both.height() <= 2) continue;
      if (isAncestor(a, b) || isAncestor(b, a)) continue;
      QWidget* common = commonAncestor(a, b);
      if (!common) continue;
      const QObjectList& order = common->children();
      const bool bOnTop = order.indexOf(branch(b, common)) > order.indexOf(branch(a, common));
      QWidget* lower = bOnTop ? a : b;
      const double hides = covered(lower, both);
      if (hides >= 0.98) continue;
      found << QStringLiteral("%1 shows through %2 (%3 % hidden at %4,%5 %6x%7)")
                   .arg(describe(lower), describe(bOnTop ? b : a))
                   .arg(int(hides * 100))
                   .arg(both.x())
                   .arg(both.y())
                   .arg(both.width())
                   .arg(both.height());
    }
  }

  for (const Control& control : controls) {
    if (under.contains(control.widget)) continue;
    checkInside(control, window, found);
    checkCut(control, found);
    checkContrast(control, picture, found);
  }
  return found;
}

QStringList checkPlace(const QWidget* window, const QRect& room) {
  const QRect frame = window->frameGeometry();
  if (room.isEmpty() || room.contains(frame)) return {};
  return {QStringLiteral("%1 runs past the screen's available area: %2,%3 %4x%5 in %6,%7 %8x%9")
              .arg(describe(window))
              .arg(frame.x())
              .arg(frame.y())
              .arg(frame.width())
              .arg(frame.height())
              .arg(room.x())
              .arg(room.y())
              .arg(room.width())
              .arg(room.height())};
}

QStringList checkScrollers(QWidget* window) {
  QStringList found;
  std::map<QWidget*, QImage> drawn;
  for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
    if (bar->window() != window || !seen(bar, window)) continue;
    if (visibleRect(bar, window).width() < 2 || visibleRect(bar, window).height() < 2) continue;
    // Drawn alone, a bar faded out at rest leaves its picture clear.
    const QImage& own = alone(bar, drawn);
    long marked = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x)
        if (qAlpha(own.pixel(x, y)) >= 48) ++marked;
    if (marked < 8) continue;
    const QWidget* area = bar->parentWidget();
    while (area && !qobject_cast<const QAbstractScrollArea*>(area)) area = area->parentWidget();
    const QPoint at = bar->mapTo(window, QPoint(0, 0));
    found << QStringLiteral("%1 of %2 shows at rest at %3,%4 %5x%6")
                 .arg(describe(bar), area ? describe(area) : describe(bar->parentWidget()))
                 .arg(at.x())
                 .arg(at.y())
                 .arg(bar->width())
                 .arg(bar->height());
  }
  return found;
}

std::vector<QRect> surfaces(QWidget* window, QPoint offset) {
  std::vector<QRect> found{QRect(offset, window->size())};
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (widget->window() == window && seen(widget, window))
      found.emplace_back(widget->mapTo(window, QPoint(0, 0)) + offset, widget->size());
  return found;
}

QStringList checkShadows(const QImage& picture, const QString& name, const std::vector<QRect>& frames,
                         const QImage& backdrop, const std::vector<QRect>& blurred) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int scale = std::max(1, int(std::lround(picture.devicePixelRatio())));
  Shades shades(image);
  const QImage ground = backdrop.size() == image.size() ? backdrop.convertToFormat(QImage::Format_RGB32) : QImage();
  std::optional<Shades> bare;
  if (!ground.isNull()) bare.emplace(ground);
  // Whether the backdrop alone steps the same way across the run's line:
  // the step is its own (a pipe's edge), there before any frame.
  const auto backdrops = [&](const Run& run) {
    if (!bare) return false;
    double step = 0;
    for (int i = run.from; i <= run.to; ++i) step += bare->at(i, run.line + 1) - bare->at(i, run.line);
    step /= run.to - run.from + 1;
    return (run.darkFirst ? step : -step) >= Cut::jump / 2.0;
  };
  QStringList found;
  for (const bool columns : {false, true}) {
    shades.turn(columns);
    if (bare) bare->turn(columns);
    // The edges of the frames across this walk's lines, in device pixels:
    // the line after which each lies, its reach along, and whether the
    // frame's inside comes first.
    struct Edge {
      int line;
      int from;
      int to;
      bool insideFirst;
    };
    std::vector<Edge> edges;
    for (const QRect& frame : frames) {
      const QRect device(frame.topLeft() * scale, frame.size() * scale);
      const int near = columns ? device.left() : device.top();
      const int far = columns ? device.right() : device.bottom();
      const int from = columns ? device.top() : device.left();
      const int to = columns ? device.bottom() : device.right();
      edges.push_back({near - 1, from, to, false});
      edges.push_back({far, from, to, true});
    }
    // Where a run lies, and its shades, for a finding.
    const auto along = [&](const Run& run) {
      const QPoint from = shades.point(run.from, run.line);
      const QPoint to = shades.point(run.to, run.line);
      return QStringLiteral("%1 -> %2 along %3,%4-%5,%6 (device pixels)")
          .arg(int(std::lround(run.dark)))
          .arg(int(std::lround(run.light)))
          .arg(from.x())
          .arg(from.y())
          .arg(to.x())
          .arg(to.y());
    };
    std::vector<Run> runs;
    for (int c = 0; c + 1 < shades.depth(); ++c) stepsAt(shades, c, scale, runs);
    for (const Run& run : runs) {
      const bool drawnInside = std::any_of(edges.begin(), edges.end(), [&](const Edge& edge) {
        return edge.line == run.line && edge.insideFirst == run.darkFirst && run.from >= edge.from - 1 &&
               run.to <= edge.to + 1;
      });
      if (!drawnInside || backdrops(run)) continue;
      found << QStringLiteral("%1 has a shadow cut by a straight line between %2 %3 and %4: the shade jumps %5")
                   .arg(name, columns ? QStringLiteral("columns") : QStringLiteral("rows"))
                   .arg(run.line)
                   .arg(run.line + 1)
                   .arg(along(run));
    }
    runs.clear();
    for (const int edge : {0, shades.depth() - 1}) fadingAtEdge(shades, edge, scale, runs);
    for (const Run& run : runs) {
      const QRect span = QRect(shades.point(run.from, run.line), shades.point(run.to, run.line));
      const bool inBlur = std::any_of(blurred.begin(), blurred.end(), [&](const QRect& area) {
        return QRect(area.topLeft() * scale, area.size() * scale).contains(span);
      });
      if (inBlur) continue;
      found << QStringLiteral("%1 has a shadow cut by its own edge: the shade still fades %2").arg(name, along(run));
    }
  }
  return found;
}

QStringList checkCast(const QImage& picture, const QString& name, const QRect& plate, const QImage& backdrop) {
  if (backdrop.size() != picture.size()) return {};
  const int scale = std::max(1, int(std::lround(picture.devicePixelRatio())));
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const QImage bare = backdrop.convertToFormat(QImage::Format_RGB32);
  // Thin strips a few points off the plate's sides and bottom, away from
  // its corners: the shadow is deepest there and nothing else of the plate
  // draws there.
  const int third = plate.height() / 3;
  const std::array<QRect, 3> strips = {
      QRect(plate.left() - 10, plate.top() + third, 6, third), QRect(plate.right() + 5, plate.top() + third, 6, third),
      QRect(plate.left() + plate.width() / 4, plate.bottom() + 4, plate.width() / 2, 8)};
  const QRect whole(QPoint(0, 0), picture.size() / scale);
  std::optional<double> deepest;
  for (const QRect& strip : strips) {
    if (strip.isEmpty() || !whole.contains(strip)) continue;
    const QRect device(strip.topLeft() * scale, strip.size() * scale);
    double darker = 0;
    for (int y = device.top(); y <= device.bottom(); ++y)
      for (int x = device.left(); x <= device.right(); ++x)
        darker += qGray(bare.pixel(x, y)) - qGray(image.pixel(x, y));
    darker /= double(device.width()) * device.height();
    deepest = std::max(deepest.value_or(darker), darker);
  }
  // A cast shadow darkens the ground there by tens of levels in light and
  // by ten or so in dark; noise and rounding by none.
  constexpr double least = 3;
  if (!deepest || *deepest >= least) return {};
  return {QStringLiteral("%1 has a plate at %2,%3 %4x%5 that casts no shadow: beside and below it the ground is "
                         "%6 levels darker than the ground alone")
              .arg(name)
              .arg(plate.x())
              .arg(plate.y())
              .arg(plate.width())
              .arg(plate.height())
              .arg(*deepest, 0, 'f', 1)};
}

}  // namespace Screens
