#include "tunnels/policy_panel.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "tunnels/pill_look.hpp"
#include "tunnels/policy_panel_look.hpp"
#include "tunnels/policy_row.hpp"
#include "visual/bubble.hpp"
#include "visual/scrolling.hpp"
#include "visual/controls/symbols.hpp"
#include "visual/bare_button.hpp"
#include "visual/card_view.hpp"
#include "visual/symbol_names.hpp"

namespace {

void colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// The content of a hand-placed sheet tells the panel when its sizes change.
class Sheet : public QWidget {
 public:
  Sheet(std::function<void()> changed) : changed(std::move(changed)) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) changed();
    return QWidget::event(event);
  }

 private:
  std::function<void()> changed;
};

constexpr double scrollWait = 0.35;
// How long a part brought into sight is kept there as its row settles.
constexpr double revealHold = 1.5;
constexpr double scrollTime = 0.25;
// A list made shorter or taller brings a part opened in a row back into
// sight this long after its last change of size.
constexpr double restWait = 0.15;
constexpr double glideStep = 1.0 / 60;

}  // namespace

// ---- Grip -----------------------------------------------------------------

Grip::Grip(QWidget* host, std::function<void(double)> moved, std::function<void()> settle)
    : QWidget(host), slot(new QWidget), moved(std::move(moved)), settle(std::move(settle)) {
  setObjectName("grip");
  setAccessibleName(QStringLiteral("Reorder"));
  setAccessibleDescription(QStringLiteral("Drag to move this tunnel up or down the list"));
  setCursor(Qt::OpenHandCursor);
  resize(int(width + 2 * margin), int(height));
  hide();
  // The footprint goes with the handle, wherever a row has put it.
  slot->setObjectName("gripFootprint");
  slot->setFixedSize(int(width - reach), int(height));
  slot->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, &QObject::destroyed, slot.data(), &QObject::deleteLater);
  slot->installEventFilter(this);
}

void Grip::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

bool Grip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: follow(); break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void Grip::follow() {
  QWidget* host = parentWidget();
  if (!slot) return;
  // Every widget between the footprint and the host moves it too.
  for (QWidget* step = slot->parentWidget(); step && step != host; step = step->parentWidget())
    step->installEventFilter(this);
  if (!host || !host->isAncestorOf(slot) || !slot->isVisibleTo(host)) {
    hide();
    return;
  }
  const QPoint at = slot->mapTo(host, QPoint(0, 0));
  setGeometry(int(at.x() - reach - margin), at.y(), int(width + 2 * margin), int(height));
  // Above the row, whose controls it overlaps.
  raise();
  show();
}

void Grip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, Symbols::line3Horizontal, QRectF(rect()).center(), 15, Symbols::Weight::semibold,
                 Theme::muted(scheme));
}

void Grip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressedAt = event->globalPosition().y();
  event->accept();
}

void Grip::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt) return QWidget::mouseMoveEvent(event);
  if (moved) moved(event->globalPosition().y() - *pressedAt);
  event->accept();
}

void Grip::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  pressedAt.reset();
  event->accept();
  if (settle) settle();
}

// ---- PolicyPanel ------------------------------------------------------------

PolicyPanel::PolicyPanel(Values given, QWidget* parent, Motion::Timeline& timeline)
    : QScrollArea(parent), timeline(timeline), glide(verticalScrollBar(), timeline), values(std::move(given)) {
  setObjectName("policyPanel");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  indicators = new Scrolling::Indicators(this, ColorScheme::light, {.ends = int(Shaped{}.corner)}, timeline);
  setWidgetResizable(false);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  drag.spacing = PolicyPanelLook::spacing;

  auto* content = new Sheet([this] {
    if (!placing)
      QMetaObject::invokeMethod(
          this, [this] { place(); }, Qt::QueuedConnection);
  });
  setWidget(content);
  // Set after setWidget, which turns it on: the bubble's glass shows through.
  content->setAutoFillBackground(false);

  head = new QWidget(content);
  auto* column = new QVBoxLayout(head);
  const int pad = int(PolicyPanelLook::headPadding);
  column->setContentsMargins(pad, pad, pad, 0);
  column->setSpacing(int(PolicyPanelLook::headSpacing));
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  title = new QLabel(QString::fromUtf8(PolicyPanelLook::title), head);
  title->setFont(Theme::brand());
  line->addWidget(title, 0, Qt::AlignBaseline);
  line->addSpacing(8);
  line->addStretch(1);
  const QString sortWords = QString::fromUtf8(PolicyPanelLook::sortByName);
  sort = new BareButton(
      [this, sortWords](QPainter& painter, const QRectF& box) {
        painter.setFont(Theme::meta());
        painter.setPen(Theme::accent(scheme));
        painter.drawText(box, Qt::AlignCenter, sortWords);
      },
      head, timeline);
  sort->setObjectName("sortByName");
  sort->setAccessibleName(sortWords);
  const QFontMetrics metrics(Theme::meta());
  sort->setFixedSize(metrics.horizontalAdvance(sortWords) + 4, metrics.height() + 2);
  connect(sort, &QAbstractButton::clicked, this, [this] {
    if (values.reordered) values.reordered(std::nullopt);
  });
  line->addWidget(sort, 0, Qt::AlignBaseline);
  count = new QLabel(head);
  count->setFont(Theme::meta());
  line->addWidget(count, 0, Qt::AlignBaseline);
  column->addLayout(line);
  subtitle = new QLabel(head);
  subtitle->setFont(Theme::cardNote());
  subtitle->setWordWrap(true);
  subtitle->setTextFormat(Qt::PlainText);
  column->addWidget(subtitle);
  column->addSpacing(int(PolicyPanelLook::dividerAbove - PolicyPanelLook::headSpacing));
  divider = new QWidget(head);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  column->addWidget(divider);

  setScheme(scheme);
  refreshHead();
  refreshRows();
  focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (const auto& [id, shown] : rows) {
      if (now && shown.card->isAncestorOf(now)) worked = id;
    }
  });
}

// The focus moves as the widget is taken down, after its rows are gone.
PolicyPanel::~PolicyPanel() { disconnect(focusWatch); }

std::vector<std::string> PolicyPanel::ids() const {
  std::vector<std::string> out;
  for (const PolicyEntry& entry : values.entries) out.push_back(entry.id);
  return out;
}

PolicyRow* PolicyPanel::row(const std::string& id) const {
  auto found = rows.find(id);
  return found == rows.end() ? nullptr : found->second.row;
}

CardView* PolicyPanel::card(const std::string& id) const {
  auto found = rows.find(id);
  return found == rows.end() ? nullptr : found->second.card;
}

Grip* PolicyPanel::grip(const std::string& id) const {
  auto found = rows.find(id);
  return found == rows.end() ? nullptr : found->second.grip;
}

QAbstractButton* PolicyPanel::sortButton() const { return sort->isHidden() ? nullptr : sort; }

void PolicyPanel::setValues(Values given) {
  const std::vector<std::string> before = ids();
  values = std::move(given);
  refreshHead();
  refreshRows(ids() != before);
}

void PolicyPanel::setScheme(ColorScheme next) {
  scheme = next;
  indicators->setScheme(scheme);
  colour(title, QPalette::WindowText, Theme::ink(scheme));
  colour(count, QPalette::WindowText, Theme::muted(scheme));
  colour(subtitle, QPalette::WindowText, Theme::muted(scheme));
  colour(divider, QPalette::Window, Theme::cardEdge(scheme));
  sort->update();
  for (auto& [id, shown] : rows) {
    shown.card->setScheme(scheme);
    shown.row->setScheme(scheme);
    if (shown.grip) shown.grip->setScheme(scheme);
  }
}

void PolicyPanel::refreshHead() {
  sort->setVisible(PolicyPanelLook::sorts(values.order.has_value(), bool(values.reordered)));
  count->setText(QString::fromStdString(PolicyPanelLook::held(values.entries.size())));
  subtitle->setText(QString::fromStdString(PolicyPanelLook::subtitle(values.entries)));
}

void PolicyPanel::refreshRows(bool reordered) {
  std::set<std::string> wanted;
  for (const PolicyEntry& entry : values.entries) wanted.insert(entry.id);
  for (auto it = rows.begin(); it != rows.end();) {
    if (wanted.contains(it->first) && bool(it->second.grip) == bool(values.reordered)) {
      ++it;
      continue;
    }
    drag.frames.erase(it->first);
    if (worked == it->first) worked.reset();
    if (drag.held == it->first) {
      drag.held.reset();
      drag.translation = 0;
    }
    it->second.card->deleteLater();
    it->second.card->hide();
    it = rows.erase(it);
  }
  for (const PolicyEntry& entry : values.entries) {
    auto found = rows.find(entry.id);
    if (found != rows.end()) {
      found->second.row->setEntry(entry);
      continue;
    }
    Shown shown;
    shown.card = new CardView(widget(), timeline);
    shown.card->setShadowRoom(liftRoom);
    shown.card->setScheme(scheme);
    PolicyRow::readyCard(*shown.card);
    if (values.reordered) {
      const std::string id = entry.id;
      shown.grip = new Grip(
          shown.card, [this, id](double moved) { this->moved(id, moved); }, [this] { settleOrder(); });
      shown.grip->setScheme(scheme);
    }
    shown.row = new PolicyRow(entry, values.editing == entry.id, shown.grip ? shown.grip->footprint() : nullptr,
                              shown.card, timeline);
    shown.row->setScheme(scheme);
    // A part opened under the row (its editor, its code) glides into sight
    // once the row stands at its new height.
    connect(shown.row, &PolicyRow::opened, this, [this, id = entry.id](QWidget* part) {
      opened = Opened{id, part};
      revealing = timeline.after(scrollWait, [this, id, part = QPointer<QWidget>(part)] {
        // What the row lets go of as the part comes (exceptions that fade
        // out) may still move it a moment later: the list follows it.
        revealed = Revealed{id, part, timeline.now() + revealHold};
        reveal(id, part);
      });
    });
    shown.card->contentLayout()->addWidget(shown.row);
    if (shownOnce) {
      shown.opacity.jump(0);
      shown.opacity.set(1, timeline.now(), Motion::Curve::easeOut(fadeIn));
      shown.fade = new QGraphicsOpacityEffect(shown.card);
      shown.fade->setOpacity(0);
      shown.card->setGraphicsEffect(shown.fade);
    }
    shown.card->show();
    rows.emplace(entry.id, shown);
  }
  place(reordered ? std::optional(Motion::Curve::easeOut(settleEase)) : std::nullopt);
  if (reordered && worked) keepInView(*worked);
}

void PolicyPanel::place(std::optional<Motion::Curve> glide) {
  placing = true;
  const double width = viewport()->width();
  const PolicyPanelLook::Column column = PolicyPanelLook::column(width);
  const double headHeight = head->hasHeightForWidth() ? head->heightForWidth(int(column.width))
                                                      : head->sizeHint().height();
  const QMarginsF room = CardView::glowRoom + liftRoom;
  const int cardWidth = int(column.width + room.left() + room.right());
  std::vector<double> heights;
  for (const PolicyEntry& entry : values.entries) {
    CardView* card = rows.at(entry.id).card;
    QLayout* layout = card->layout();
    const int total = layout->hasHeightForWidth() ? layout->totalHeightForWidth(cardWidth)
                                                  : layout->totalSizeHint().height();
    heights.push_back(std::max(0.0, total - room.top() - room.bottom()));
  }
  const PolicyPanelLook::Placed placed = PolicyPanelLook::place(width, headHeight, heights);
  head->setGeometry(placed.head.toRect());
  for (std::size_t i = 0; i < values.entries.size(); ++i) drag.frames[values.entries[i].id] = placed.rows[i];
  widget()->resize(int(width), int(std::ceil(placed.height)));
  moveRows(glide);
  placing = false;
  if (revealed)
    QMetaObject::invokeMethod(
        this, [this] { keepRevealed(); }, Qt::QueuedConnection);
}

void PolicyPanel::moveRows(std::optional<Motion::Curve> glide) {
  const std::vector<std::string> order = ids();
  const double now = timeline.now();
  for (const std::string& id : order) {
    Shown& shown = rows.at(id);
    const double target = drag.frames.at(id).top() + PolicyPanelLook::offset(drag, id, order);
    const bool held = drag.held == id;
    const bool shifted = drag.shifted(id, order);
    if (!shown.placed || held) {
      // The held row follows the pointer itself.
      shown.top.jump(target);
    } else if (glide) {
      if (shown.top.target() != target) shown.top.set(target, now, glide);
    } else if (shifted != shown.shifted) {
      shown.top.set(target, now, Motion::Curve::easeOut(shiftEase));
    } else if (shown.top.target() != target) {
      // The rows' sizes changed: a row under way keeps going, now to the new place.
      shown.top.set(target, now,
                    shown.top.running(now) ? std::optional(Motion::Curve::easeOut(shiftEase)) : std::nullopt);
    }
    shown.shifted = shifted;
    shown.placed = true;
    CardLook look;
    look.lifted = held;
    if (shown.card->look() != look) shown.card->setLook(look);
    if (held) shown.card->raise();
  }
  showRows();
}

void PolicyPanel::showRows() {
  frame.reset();
  const double now = timeline.now();
  const QMarginsF room = CardView::glowRoom + liftRoom;
  for (const PolicyEntry& entry : values.entries) {
    Shown& shown = rows.at(entry.id);
    const QRectF rest = drag.frames.at(entry.id);
    const QRectF at(rest.left(), shown.top.value(now), rest.width(), rest.height());
    shown.card->setGeometry(at.marginsAdded(room).toRect());
    if (shown.fade) {
      if (shown.opacity.running(now)) {
        shown.fade->setOpacity(shown.opacity.value(now));
      } else {
        // At rest the card draws itself, shadows and all.
        shown.card->setGraphicsEffect(nullptr);
        shown.fade = nullptr;
      }
    }
  }
  if (animating()) frame = timeline.after(glideStep, [this] { showRows(); });
}

bool PolicyPanel::animating() const {
  const double now = timeline.now();
  for (const auto& [id, shown] : rows) {
    if (shown.top.running(now) || shown.fade) return true;
  }
  return false;
}

double PolicyPanel::opacity(const std::string& id) const {
  auto found = rows.find(id);
  if (found == rows.end()) return 0;
  return found->second.fade ? found->second.fade->opacity() : 1;
}

void PolicyPanel::moved(const std::string& id, double translation) {
  drag.drag(id, translation);
  moveRows();
}

void PolicyPanel::settleOrder() {
  const std::vector<std::string> order = ids();
  const std::vector<std::string> settled = drag.settled(order);
  drag.held.reset();
  drag.translation = 0;
  if (settled != order && values.reordered) values.reordered(settled);
  // Every row, the dropped one too, goes to its place in one movement; new
  // entries in the new order carry on from wherever the rows stand.
  moveRows(Motion::Curve::easeOut(settleEase));
}

void PolicyPanel::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  shownOnce = true;
  place();
  if (scrolled || !values.editing || !rows.contains(*values.editing)) return;
  scrolled = true;
  tickets.push_back(timeline.after(scrollWait, [this] { scrollToEditing(); }));
}

void PolicyPanel::scrollToEditing() {
  if (!values.editing || !drag.frames.contains(*values.editing)) return;
  const QRectF frame = drag.frames.at(*values.editing);
  const double top = frame.top() - CardView::glowRoom.top();
  const double bottom = frame.bottom() + CardView::glowRoom.bottom();
  // The row's top at the list's top; a row too tall for the list shows its
  // editor whole instead, rather than the list's edge cutting through it.
  PolicyRow* row = rows.at(*values.editing).row;
  if (bottom - top > viewport()->height() && row->editorView()) return reveal(*values.editing, row->editorView());
  const QScrollBar* bar = verticalScrollBar();
  glideTo(std::clamp(top, double(bar->minimum()), double(bar->maximum())));
}

void PolicyPanel::reveal(const std::string& id, QWidget* part) {
  auto found = rows.find(id);
  if (!part || found == rows.end() || !found->second.card->isAncestorOf(part) || !part->isVisible() ||
      !drag.frames.contains(id))
    return;
  const double cardTop = drag.frames.at(id).top() - (CardView::glowRoom + liftRoom).top();
  const double top = cardTop + part->mapTo(found->second.card, QPoint(0, 0)).y();
  const QScrollBar* bar = verticalScrollBar();
  const double to = Fold::scrollTo(restingItems(), {top, top + part->height()}, bar->value(), viewport()->height(),
                                   bar->minimum(), bar->maximum());
  if (std::lround(to) != bar->value()) glideTo(to);
}

void PolicyPanel::keepRevealed() {
  if (!revealed || timeline.now() > revealed->until) {
    revealed.reset();
    return;
  }
  reveal(revealed->id, revealed->part);
}

std::vector<Fold::Span> PolicyPanel::restingItems() const {
  std::vector<Fold::Span> found;
  for (const Fold::Span& item : Scrolling::items(head)) found.push_back(item.moved(head->y()));
  const double above = (CardView::glowRoom + liftRoom).top();
  for (const auto& [id, shown] : rows) {
    if (!drag.frames.contains(id)) continue;
    const double cardTop = drag.frames.at(id).top() - above;
    for (const Fold::Span& item : Scrolling::items(shown.card)) found.push_back(item.moved(cardTop));
  }
  return found;
}

void PolicyPanel::keepInView(const std::string& id) {
  const QRectF frame = drag.frames.at(id);
  const QScrollBar* bar = verticalScrollBar();
  const double to = PolicyPanelLook::shown(frame.top() - CardView::glowRoom.top(),
                                           frame.bottom() + CardView::glowRoom.bottom(), bar->value(),
                                           viewport()->height(), bar->minimum(), bar->maximum());
  if (to != bar->value()) glideTo(to);
}

void PolicyPanel::glideTo(double scroll) { glide.to(scroll, scrollTime); }

bool PolicyPanel::viewportEvent(QEvent* event) {
  // Scrolled by hand, the list stays where the user takes it.
  if (event->type() == QEvent::Wheel) revealed.reset();
  // The column follows the viewport, which narrows when the scroll bar shows.
  if (event->type() == QEvent::Resize) {
    place();
    // A window made shorter or taller under the open panel leaves a part
    // opened in a row (its editor, its code) where it fell, perhaps under
    // the list's edge: it comes back into sight whole, the edges between
    // items, once the list holds its new height.
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (opened && resize->oldSize().isValid() && resize->oldSize().height() != resize->size().height())
      resized = timeline.after(restWait, [this] {
        if (opened) reveal(opened->id, opened->part);
      });
  }
  return QScrollArea::viewportEvent(event);
}
