#include "screen_checks.hpp"

#include "fold_check.hpp"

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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Screens {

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

namespace {

double channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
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
  return QRect(
             QPoint(int(std::floor(area.left() * scale)), int(std::floor(area.top() * scale))),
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
        found << QStringLiteral("%1 is cut: its text needs %2 px, it has %3")
                     .arg(describe(label))
                     .arg(needed)
                     .arg(room.width());
      if (metrics.height() * (text.count('\n') + 1) > room.height() + 2)
        found << QStringLiteral("%1 is cut: its text needs %2 px of height, it has %3")
                     .arg(describe(label))
                     .arg(metrics.height())
                     .arg(room.height());
    } else {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height() + 2)
        found << QStringLiteral("%1 is cut: its lines need %2 px, it has %3")
                     .arg(describe(label))
                     .arg(needed)
                     .arg(label->height());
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
      found << QStringLiteral("%1 is cut: its title needs %2 px, it has %3")
                   .arg(describe(button))
                   .arg(needed)
                   .arg(button->width());
  }
}

// The part of `area` (window coordinates) that nothing drawn above
// `widget` (a later sibling of it or of a parent up to `window`, seen)
// covers: the widest piece left beside whatever lies over it; empty when
// nothing is left.
QRect uncovered(QWidget* widget, const QWidget* window, QRect area) {
  for (QWidget* each = widget; each != window && each->parentWidget(); each = each->parentWidget()) {
    const QObjectList& order = each->parentWidget()->children();
    for (qsizetype k = order.indexOf(each) + 1; k < order.size() && !area.isEmpty(); ++k) {
      auto* above = qobject_cast<QWidget*>(order[k]);
      if (!above || above->isWindow() || !seen(above, window)) continue;
      const QRect over(above->mapTo(window, QPoint(0, 0)), above->size());
      if (!over.intersects(area)) continue;
      const QRect before(area.topLeft(), QPoint(over.left() - 1, area.bottom()));
      const QRect after(QPoint(over.right() + 1, area.top()), area.bottomRight());
      const bool across = over.top() <= area.top() && over.bottom() >= area.bottom();
      area = !across ? QRect() : before.width() >= after.width() ? before & area : after & area;
    }
  }
  return area;
}

// The words of a text box that colours them itself (the config editor lays
// its syntax inks over each line's layout): each run of one colour measured
// where it is drawn, its colour (the selection's words' colour where it is
// selected) against the most common colour of the picture in the run's
// line box, which its thin letters leave mostly bare. Runs scrolled out of
// sight or under what is drawn over the box are not measured.
void checkTextRuns(QTextEdit* edit, const QWidget* window, const QImage& picture, QStringList& found) {
  const QTextCursor cursor = edit->textCursor();
  const int selectedFrom = cursor.selectionStart(), selectedTo = cursor.selectionEnd();
  const QPoint scrolled(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
  const QPoint viewport = edit->viewport()->mapTo(window, QPoint(0, 0));
  const QRect view = visibleRect(edit->viewport(), window);
  const QPalette palette = edit->palette();
  int told = 0;
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    if (!layout || !block.isVisible() || text.trimmed().isEmpty()) continue;
    // Each unit's format as drawn: the document's, then the layout's own
    // over it, a later range winning.
    std::vector<QTextCharFormat> formats(std::size_t(text.size()));
    for (auto fragments = block.begin(); !fragments.atEnd(); ++fragments) {
      const QTextFragment fragment = fragments.fragment();
      for (int u = fragment.position(); u < fragment.position() + fragment.length(); ++u)
        if (u - block.position() < text.size()) formats[std::size_t(u - block.position())] = fragment.charFormat();
    }
    for (const QTextLayout::FormatRange& range : layout->formats())
      for (int u = std::max(0, range.start); u < std::min(int(text.size()), range.start + range.length); ++u)
        formats[std::size_t(u)].merge(range.format);
    const auto drawn = [&](int u) {
      const int at = block.position() + u;
      if (at >= selectedFrom && at < selectedTo) return palette.color(QPalette::HighlightedText);
      const QTextCharFormat& format = formats[std::size_t(u)];
      return format.foreground().style() != Qt::NoBrush ? format.foreground().color() : palette.color(QPalette::Text);
    };
    for (int from = 0, to = 1; from < text.size(); from = to++) {
      const QColor ink = drawn(from);
      const bool bold = formats[std::size_t(from)].fontWeight() >= QFont::DemiBold;
      while (to < text.size() && drawn(to) == ink && (formats[std::size_t(to)].fontWeight() >= QFont::DemiBold) == bold)
        ++to;
      const QString words = text.mid(from, to - from);
      if (words.trimmed().isEmpty()) continue;
      const QTextLine line = layout->lineForTextPosition(from);
      if (!line.isValid()) continue;
      const double top = layout->position().y() + line.y();
      const QRect box = QRectF(QPointF(line.cursorToX(from), top), QPointF(line.cursorToX(to), top + line.height()))
                            .toAlignedRect()
                            .translated(viewport - scrolled) &
                        view;
      const QRect shown = uncovered(edit, window, box);
      if (shown.width() < 4 || shown.height() < 4) continue;
      const QFont font = edit->font();
      const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * edit->logicalDpiY() / 72.0;
      const double needed = neededContrast(size, bold);
      const QColor ground = commonColour(picture, shown);
      const double ratio = contrast(ink, ground);
      if (ratio >= needed) continue;
      found << QStringLiteral("%1: words \"%2\" in %3 on %4 are %5:1, under %6:1")
                   .arg(describe(edit), words.trimmed().left(30), ink.name(), ground.name(), figure(ratio),
                        figure(needed));
      // A few runs say what is wrong; a whole config of them would not.
      if (++told == 3) return;
    }
  }
}

void checkContrast(const Control& control, const QImage& picture, QStringList& found) {
  QWidget* widget = control.widget;
  // A control that cannot be used now is drawn faint on purpose.
  if (!widget->isEnabled()) return;
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
    checkTextRuns(edit, widget->window(), picture, found);
    return;
  }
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
      found << QStringLiteral("%1 is %2 px tall on a screen of %3")
                   .arg(describe(window))
                   .arg(window->height())
                   .arg(look.availableHeight);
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
    if (!underFold(control.widget, window)) checkContrast(control, picture, found);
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

QStringList checkPlatesHeld(const std::vector<QRect>& was, const std::vector<QRect>& now, const QString& screen,
                            const QString& before) {
  if (was.size() != now.size())
    return {QStringLiteral("%1 shows %2 plate(s) where %3 showed %4")
                .arg(screen)
                .arg(now.size())
                .arg(before)
                .arg(was.size())};
  const auto frame = [](const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  };
  QStringList found;
  for (std::size_t i = 0; i < was.size(); ++i) {
    if (was[i] == now[i]) continue;
    found << QStringLiteral(
                 "%1's plate does not keep its frame of %2: %3, from %4 (its top moved %5 px, its bottom %6)")
                 .arg(screen, before, frame(now[i]), frame(was[i]))
                 .arg(now[i].top() - was[i].top())
                 .arg(now[i].bottom() - was[i].bottom());
  }
  return found;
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

}  // namespace Screens
