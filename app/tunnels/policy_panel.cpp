#include "tunnels/policy_panel.hpp"
#include "visual/rest.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "tunnels/pill_look.hpp"
#include "tunnels/policy_panel_look.hpp"
#include "tunnels/policy_row.hpp"
#include "visual/bubble.hpp"
#include "visual/scrolling.hpp"
#include "visual/controls/symbols.hpp"
#include "visual/bare_button.hpp"
#include "visual/card_view.hpp"
#include "visual/fold_fade.hpp"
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
constexpr double scrollTime = 0.25;
// A list made shorter or taller brings a part opened in a row back into
// sight this long after its last change of size.
constexpr double restWait = 0.15;
constexpr double glideStep = 1.0 / 60;
// Rows near the view built in one turn of the event loop.
constexpr int nearSlice = 2;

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
  fade = new FoldFade(this);
  // A part the keyboard's focus comes to is shown as an opened part is.
  Scrolling::revealWith(this, [this](QWidget* part) {
    for (const auto& [id, shown] : rows)
      if (shown.card->isAncestorOf(part)) {
        // Revealed once its row has settled, as an opened part is: what
        // grows around it (a refusal easing in) may move it.
        revealed = Revealed{id, part};
        return keepRevealed();
      }
    if (head->isAncestorOf(part)) glideTo(verticalScrollBar()->minimum());
  });
  setWidgetResizable(false);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  drag.spacing = PolicyPanelLook::spacing;

  auto* content = new Sheet([this] {
    if (!placing) placeLater.ask();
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
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewMoved(); });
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
  const bool reordered = !std::ranges::equal(values.entries, given.entries, {}, &PolicyEntry::id, &PolicyEntry::id);
  values = std::move(given);
  refreshHead();
  refreshRows(reordered);
}

bool PolicyPanel::setOrder(const std::vector<std::string>& ids, Order order) {
  if (ids.size() != values.entries.size()) return false;
  std::vector<std::size_t> from;
  from.reserve(ids.size());
  std::vector<bool> taken(ids.size(), false);
  bool reordered = false;
  for (const std::string& id : ids) {
    const auto found = index.find(id);
    if (found == index.end() || taken[found->second]) return false;
    taken[found->second] = true;
    reordered = reordered || found->second != from.size();
    from.push_back(found->second);
  }
  values.order = std::move(order);
  if (!reordered) {
    refreshHead();
    return true;
  }
  std::vector<PolicyEntry> entries;
  entries.reserve(from.size());
  for (std::size_t at : from) entries.push_back(std::move(values.entries[at]));
  values.entries = std::move(entries);
  refreshHead();
  refreshRows(true);
  return true;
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
  const std::unordered_map<std::string, std::size_t> before = std::exchange(index, {});
  index.reserve(values.entries.size());
  shapes.clear();
  for (std::size_t i = 0; i < values.entries.size(); ++i) {
    index.emplace(values.entries[i].id, i);
    shapes.push_back(PolicyPanelLook::shape(values.entries[i]));
    if (shownOnce && !before.contains(values.entries[i].id)) arriving.insert(values.entries[i].id);
  }
  std::erase_if(arriving, [this](const std::string& id) { return !index.contains(id); });
  // A grip stands in each row's header, or in none.
  if (gripped != bool(values.reordered)) measured.clear();
  gripped = bool(values.reordered);
  std::erase_if(drag.frames, [this](const auto& frame) { return !index.contains(frame.first); });
  for (auto it = rows.begin(); it != rows.end();) {
    if (index.contains(it->first) && bool(it->second.grip) == bool(values.reordered)) {
      ++it;
      continue;
    }
    if (worked == it->first) worked.reset();
    if (drag.held == it->first) {
      drag.held.reset();
      drag.translation = 0;
    }
    it->second.card->deleteLater();
    it->second.card->hide();
    it = rows.erase(it);
  }
  // A row shown alike stays as it is drawn.
  for (auto& [id, shown] : rows) shown.row->setEntry(values.entries[index.at(id)]);
  place(reordered ? std::optional(Motion::Curve::easeOut(settleEase)) : std::nullopt);
  if (reordered && worked) keepInView(*worked);
}

bool PolicyPanel::build(std::size_t at) {
  const PolicyEntry& entry = values.entries[at];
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
  // A part opened under the row (its editor, its code, an exception just
  // added) glides into sight once the row stands at its new height.
  connect(shown.row, &PolicyRow::opened, this, [this, id = entry.id](QWidget* part) {
    opened = Opened{id, part};
    revealing = Rest::after(timeline, scrollWait, this, [this, id, part = QPointer<QWidget>(part)] {
      // What the row lets go of as the part comes (exceptions that fade
      // out) and what it has yet to lay out still move it: the list goes
      // to it once the row has settled.
      revealed = Revealed{id, part};
      keepRevealed();
    });
  });
  shown.card->contentLayout()->addWidget(shown.row);
  if (auto frame = drag.frames.find(entry.id); frame != drag.frames.end()) shown.estimate = frame->second;
  if (arriving.erase(entry.id) > 0) {
    shown.opacity.jump(0);
    shown.opacity.set(1, timeline.now(), Motion::Curve::easeOut(fadeIn));
    shown.fade = new QGraphicsOpacityEffect(shown.card);
    shown.fade->setOpacity(0);
    shown.card->setGraphicsEffect(shown.fade);
  }
  shown.card->show();
  const bool resized = !shown.estimate || measure(*shown.card) != shown.estimate->height();
  // Made together, the card's widgets follow it in the focus chain.
  for (QWidget* each = shown.card->nextInFocusChain(); each != shown.card && shown.card->isAncestorOf(each);
       each = each->nextInFocusChain()) {
    if (each->focusPolicy() != Qt::NoFocus) shown.controls.emplace_back(each);
  }
  rows.emplace(entry.id, shown);
  return resized;
}

double PolicyPanel::measure(const CardView& card) const {
  const QMarginsF room = CardView::glowRoom + liftRoom;
  const int cardWidth = int(PolicyPanelLook::column(viewport()->width()).width + room.left() + room.right());
  QLayout* layout = card.layout();
  const int total = layout->hasHeightForWidth() ? layout->totalHeightForWidth(cardWidth)
                                                : layout->totalSizeHint().height();
  return std::max(0.0, total - room.top() - room.bottom());
}

void PolicyPanel::place(std::optional<Motion::Curve> glide) {
  placing = true;
  const double width = viewport()->width();
  const PolicyPanelLook::Column column = PolicyPanelLook::column(width);
  const double headHeight = head->hasHeightForWidth() ? head->heightForWidth(int(column.width))
                                                      : head->sizeHint().height();
  if (column.width != measuredAt) {
    measured.clear();
    measuredAt = column.width;
  }
  QScrollBar* bar = verticalScrollBar();
  for (int pass = 0; pass < 3; ++pass) {
    // A row built above the view that stands otherwise than its shape said
    // (a note in a taller script) moves the list by as much, so what shows
    // stays still.
    double shift = 0;
    std::vector<double> heights;
    heights.reserve(values.entries.size());
    for (std::size_t i = 0; i < values.entries.size(); ++i) {
      auto built = rows.find(values.entries[i].id);
      if (built == rows.end()) {
        if (auto known = measured.find(shapes[i]); known != measured.end()) {
          heights.push_back(known->second.height);
          continue;
        }
        // The first row of a shape not yet measured is built to be measured.
        build(i);
        built = rows.find(values.entries[i].id);
      }
      Shown& shown = built->second;
      const double height = measure(*shown.card);
      if (shown.row->atRest()) measured.try_emplace(shapes[i], Measured{height, std::nullopt});
      if (shown.estimate && shown.estimate->bottom() <= bar->value()) shift += height - shown.estimate->height();
      shown.estimate.reset();
      heights.push_back(height);
    }
    const PolicyPanelLook::Placed placed = PolicyPanelLook::place(width, headHeight, heights);
    head->setGeometry(placed.head.toRect());
    resting = placed.rows;
    for (std::size_t i = 0; i < values.entries.size(); ++i) drag.frames[values.entries[i].id] = resting[i];
    widget()->resize(int(width), int(std::ceil(placed.height)));
    if (shift != 0) {
      bar->setValue(int(std::lround(bar->value() + shift)));
      this->glide.shift(shift);
    }
    if (!fill().resized) break;
  }
  moveRows(glide);
  placing = false;
  fold();
  if (revealed)
    QMetaObject::invokeMethod(
        this, [this] { keepRevealed(); }, Qt::QueuedConnection);
}

std::vector<std::size_t> PolicyPanel::besideFocus() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !widget()->isAncestorOf(focus) || values.entries.empty()) return {};
  // From the head, Tab goes on to the first row.
  if (head->isAncestorOf(focus)) return {0};
  for (const auto& [id, shown] : rows) {
    if (!shown.card->isAncestorOf(focus)) continue;
    const std::size_t at = index.at(id);
    std::vector<std::size_t> out;
    if (at > 0) out.push_back(at - 1);
    out.push_back(at);
    if (at + 1 < values.entries.size()) out.push_back(at + 1);
    return out;
  }
  return {};
}

bool PolicyPanel::pinned(const std::string& id, std::size_t at, const std::vector<std::size_t>& focused) const {
  if (drag.held == id || values.editing == id || tabbing == id) return true;
  if (std::ranges::find(focused, at) != focused.end()) return true;
  auto found = rows.find(id);
  if (found == rows.end()) return false;
  const Shown& shown = found->second;
  return !shown.row->atRest() || shown.fade || shown.top.running(timeline.now());
}

PolicyPanel::Filled PolicyPanel::fill() {
  const double top = verticalScrollBar()->value();
  const double height = viewport()->height();
  const PolicyPanelLook::Reach seen = PolicyPanelLook::within(resting, top, top + height);
  const PolicyPanelLook::Reach near = PolicyPanelLook::built(resting, top, height);
  const PolicyPanelLook::Reach far = PolicyPanelLook::kept(resting, top, height);
  const std::vector<std::size_t> focused = besideFocus();
  Filled out;
  for (auto it = rows.begin(); it != rows.end();) {
    const std::size_t at = index.at(it->first);
    if (far.contains(at) || pinned(it->first, at, focused)) {
      ++it;
      continue;
    }
    it->second.card->deleteLater();
    it->second.card->hide();
    it = rows.erase(it);
    out.changed = true;
  }
  std::vector<std::size_t> wanted;
  for (std::size_t at = seen.first; at < seen.last; ++at) wanted.push_back(at);
  if (values.editing) {
    if (auto found = index.find(*values.editing); found != index.end()) wanted.push_back(found->second);
  }
  wanted.insert(wanted.end(), focused.begin(), focused.end());
  for (std::size_t at : wanted) {
    const std::string& id = values.entries[at].id;
    if (rows.contains(id)) continue;
    out.resized |= build(at);
    out.changed = true;
  }
  if (out.changed) chain();
  for (std::size_t at = near.first; at < near.last && !nearQueued; ++at) {
    if (rows.contains(values.entries[at].id)) continue;
    nearQueued = true;
    QTimer::singleShot(0, this, [this] { buildNear(); });
  }
  return out;
}

void PolicyPanel::buildNear() {
  nearQueued = false;
  const double top = verticalScrollBar()->value();
  const PolicyPanelLook::Reach near = PolicyPanelLook::built(resting, top, viewport()->height());
  Filled filled;
  int made = 0;
  for (std::size_t at = near.first; at < near.last; ++at) {
    const std::string& id = values.entries[at].id;
    if (rows.contains(id)) continue;
    if (made == nearSlice) {
      nearQueued = true;
      QTimer::singleShot(0, this, [this] { buildNear(); });
      break;
    }
    filled.resized |= build(at);
    ++made;
    filled.changed = true;
  }
  if (!filled.changed) return;
  chain();
  if (filled.resized) place();
  else moveRows();
}

void PolicyPanel::viewMoved() {
  if (placing) return;
  const Filled filled = fill();
  // A row built at the height its shape gave only needs putting there.
  if (filled.resized) place();
  else if (filled.changed) moveRows();
  fold();
}

void PolicyPanel::fold() {
  const double top = verticalScrollBar()->value();
  const double view = viewport()->height();
  fade->setLine(
      FoldFade::lineOf(restingItems({top, top + 2 * view}, view - FoldFade::least), top, view, widget()->height()));
}

void PolicyPanel::chain() {
  // A row built later joins the window's focus chain at its end: its
  // controls are put back after those of the row before it in the list,
  // and the order is left alone where it holds already.
  const auto after = [](QWidget* control) {
    QWidget* next = control->nextInFocusChain();
    while (next != control && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    return next;
  };
  std::vector<std::pair<std::size_t, const Shown*>> built;
  for (const auto& [id, shown] : rows) built.emplace_back(index.at(id), &shown);
  std::sort(built.begin(), built.end());
  QWidget* previous = sort->isVisible() && sort->focusPolicy() != Qt::NoFocus ? sort : nullptr;
  for (const auto& [at, shown] : built) {
    for (const QPointer<QWidget>& control : shown->controls) {
      if (!control) continue;
      if (previous && after(previous) != control) QWidget::setTabOrder(previous, control);
      previous = control;
    }
  }
}

namespace {

// Whether Tab stops at `widget`, shown within `holder`.
bool stopsTab(const QWidget* widget, const QWidget* holder) {
  return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(holder);
}

}  // namespace

QWidget* PolicyPanel::tabStop(std::optional<std::size_t> row, QWidget* from, bool next) {
  const std::size_t count = values.entries.size();
  while (true) {
    QWidget* holder = head;
    if (row) {
      const std::string& id = values.entries[*row].id;
      if (!rows.contains(id)) {
        // Built where its frame says, and kept while the focus goes there.
        tabbing = id;
        build(*row);
        place();
      }
      holder = rows.at(id).card;
    }
    // A part's controls in the order they stand in it.
    const QList<QWidget*> inside = holder->findChildren<QWidget*>();
    qsizetype at = from ? inside.indexOf(from) : -1;
    if (from && at < 0) from = nullptr;
    if (!from) at = next ? -1 : inside.size();
    for (at += next ? 1 : -1; at >= 0 && at < inside.size(); at += next ? 1 : -1) {
      if (stopsTab(inside[at], holder)) return inside[at];
    }
    // On to the next part of the list: the head comes before the first row.
    from = nullptr;
    if (next) {
      const std::size_t following = row ? *row + 1 : 0;
      if (following >= count) return nullptr;
      row = following;
    } else {
      if (!row) return nullptr;
      row = *row == 0 ? std::nullopt : std::optional(*row - 1);
    }
  }
}

void PolicyPanel::tabTo(std::optional<std::size_t> row, QWidget* control, bool next) {
  control->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  tabbing.reset();
  // Where the control and its part of the list (its row, or the head) come
  // to rest.
  Fold::Span part{double(head->y()), double(head->y() + head->height())};
  Fold::Span at;
  if (row) {
    const QRectF frame = drag.frames.at(values.entries[*row].id);
    part = {frame.top() - CardView::glowRoom.top(), frame.bottom() + CardView::glowRoom.bottom()};
    const double cardTop = frame.top() - (CardView::glowRoom + liftRoom).top();
    at.top = cardTop + control->mapTo(rows.at(values.entries[*row].id).card, QPoint(0, 0)).y();
  } else {
    at.top = part.top + control->mapTo(head, QPoint(0, 0)).y();
  }
  at.bottom = at.top + control->height();
  // The whole part where the view holds it (else the control), the list's
  // edges between items where they can be, however they fall where they
  // cannot: the focus must show.
  const QScrollBar* bar = verticalScrollBar();
  const double view = clearHeight();
  const Fold::Span want = part.bottom - part.top <= view ? part : at;
  double to = scrollFor(want);
  if (to > at.top + 0.5 || to + view < at.bottom - 0.5)
    to = PolicyPanelLook::shown(want.top, want.bottom, bar->value(), view, bar->minimum(), bar->maximum());
  // At once, ending any glide under way: the keys may come faster than it.
  if (std::lround(to) != bar->value()) glide.to(to, 0);
}

bool PolicyPanel::enter(bool first) {
  const std::size_t count = values.entries.size();
  const std::optional<std::size_t> from = first || count == 0 ? std::nullopt : std::optional(count - 1);
  QWidget* control = tabStop(from, nullptr, first);
  tabbing.reset();
  if (!control) return false;
  const auto row = std::ranges::find_if(
      rows, [control](const auto& each) { return each.second.card->isAncestorOf(control); });
  tabTo(row == rows.end() ? std::nullopt : std::optional(index.at(row->first)), control, first);
  return true;
}

bool PolicyPanel::focusNextPrevChild(bool next) {
  QWidget* focus = QApplication::focusWidget();
  // Hidden (the bubble closing), the focus leaves as Qt has it leave.
  if (isHidden() || !isVisible() || !focus || (focus != this && !isAncestorOf(focus)))
    return QScrollArea::focusNextPrevChild(next);
  std::optional<std::size_t> row;
  for (const auto& [id, shown] : rows) {
    if (shown.card->isAncestorOf(focus)) row = index.at(id);
  }
  QWidget* control = nullptr;
  if (row || head->isAncestorOf(focus)) {
    control = tabStop(row, focus, next);
  } else if (next) {
    // From the panel itself, as from the head's top.
    control = tabStop(std::nullopt, nullptr, true);
  }
  tabbing.reset();
  if (!control) {
    // Past the list's ends: on to what lies around it.
    return QWidget::focusNextPrevChild(next);
  }
  if (!row || !rows.at(values.entries[*row].id).card->isAncestorOf(control)) {
    row.reset();
    for (const auto& [id, shown] : rows) {
      if (shown.card->isAncestorOf(control)) row = index.at(id);
    }
  }
  tabTo(row, control, next);
  return true;
}

void PolicyPanel::moveRows(std::optional<Motion::Curve> glide) {
  const Reorder::Shifts shifts = drag.shifts(ids());
  const double now = timeline.now();
  for (auto& [id, shown] : rows) {
    const bool held = drag.held == id;
    const double shift = shifts.at(index.at(id));
    const double target = drag.frames.at(id).top() + (held ? drag.translation : shift);
    const bool shifted = shift != 0;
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
  for (auto& [id, shown] : rows) {
    const QRectF rest = drag.frames.at(id);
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
  if (animating()) {
    frame = Rest::after(timeline, glideStep, this, [this] { showRows(); });
  } else {
    // Rows that glided far from the view go once they are there.
    viewMoved();
  }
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
  if (!event->spontaneous()) {
    QWidget* held = window()->focusWidget();
    if (held != this && !isAncestorOf(held)) {
      keysFrom = held;
      setFocus(Qt::OtherFocusReason);
    }
  }
  if (scrolled || !values.editing || !rows.contains(*values.editing)) return;
  scrolled = true;
  tickets.push_back(Rest::after(timeline, scrollWait, this, [this] { scrollToEditing(); }));
}

void PolicyPanel::hideEvent(QHideEvent* event) {
  QScrollArea::hideEvent(event);
  // Only when the panel itself goes, not its window with it; else Qt would
  // take the focus on to the control after the panel, under the bubble.
  QWidget* held = window()->focusWidget();
  if (!isHidden() || !held || (held != this && !isAncestorOf(held))) return;
  QWidget* back = std::exchange(keysFrom, nullptr);
  // As a window gives the focus back when it is in front again: a control
  // wears the ring again only when it wore it before.
  if (back && back->isVisible() && back->isEnabled() && back->window() == window())
    back->setFocus(Qt::ActiveWindowFocusReason);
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
  // A part held whole (a refusal with the Save… under it) shows whole
  // before the edges of the view keep clear of what lies around it.
  const double to = scrollFor({top, top + part->height(), Fold::Edges::both, Scrolling::revealedWhole(part)});
  if (std::lround(to) != verticalScrollBar()->value()) glideTo(to);
}

void PolicyPanel::keepRevealed() {
  if (!revealed) return;
  const auto found = rows.find(revealed->id);
  if (!revealed->part || found == rows.end() || !drag.frames.contains(revealed->id)) {
    revealed.reset();
    return;
  }
  const Shown& shown = found->second;
  // What waits for a turn of the loop to be laid out (the views a part has
  // just made, the room one that went leaves) is laid out now: on a busy
  // machine the loop may come to it well after the wait.
  Scrolling::layOutNow(shown.card);
  // A card laid out taller or shorter than the list was placed with moves
  // the part once the list is placed again; a part on its way out holds
  // its room until its fade ends, and the row stands shorter then. The
  // part is revealed once the row has settled, after the placing to come.
  if (measure(*shown.card) != drag.frames.at(revealed->id).height()) return placeLater.ask();
  if (shown.row->partGoing()) return;
  reveal(revealed->id, revealed->part);
  revealed.reset();
}

double PolicyPanel::clearHeight() const {
  // The list's rows show whole above its fold, which lies at least the
  // fade's height up from its edge.
  return std::max(viewport()->height() - FoldFade::least, 1.0);
}

double PolicyPanel::scrollFor(Fold::Span want) {
  const QScrollBar* bar = verticalScrollBar();
  const double view = clearHeight();
  // Only the items within a view of `want` can hold an edge that shows any
  // of it; the rest of a long list is passed over.
  const Fold::Span near{want.top - 2 * view, want.bottom + 2 * view};
  return Fold::scrollTo(restingItems(near, view), want, bar->value(), view, bar->minimum(), bar->maximum());
}

std::vector<Fold::Span> PolicyPanel::restingItems(Fold::Span near, double whole) {
  std::vector<Fold::Span> found;
  for (const Fold::Span& item : Scrolling::items(head)) found.push_back(item.moved(head->y()));
  const double above = (CardView::glowRoom + liftRoom).top();
  const PolicyPanelLook::Reach reach = PolicyPanelLook::within(resting, near.top, near.bottom);
  for (std::size_t i = reach.first; i < reach.last && i < values.entries.size(); ++i) {
    // A card the list can show whole is held whole.
    if (resting[i].height() <= whole) found.push_back({resting[i].top(), resting[i].bottom()});
    const double cardTop = resting[i].top() - above;
    const auto built = rows.find(values.entries[i].id);
    auto known = measured.find(shapes[i]);
    if (built != rows.end()) {
      const std::vector<Fold::Span> items = Scrolling::items(built->second.card);
      // A row at rest reads as every row of its shape does.
      if (known != measured.end() && !known->second.items && built->second.row->atRest() &&
          known->second.height == resting[i].height())
        known->second.items = items;
      for (const Fold::Span& item : items) found.push_back(item.moved(cardTop));
    } else if (known != measured.end() && known->second.items) {
      for (const Fold::Span& item : *known->second.items) found.push_back(item.moved(cardTop));
    }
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
    // The row the list opened in edit shows its editor whole, its Save…
    // with it, as it did when the list opened.
    if ((opened || values.editing) && resize->oldSize().isValid() &&
        resize->oldSize().height() != resize->size().height())
      heightRest = Rest::after(timeline, restWait, this, [this] {
        std::optional<Revealed> again;
        if (opened) again = Revealed{opened->id, opened->part};
        else if (values.editing && rows.contains(*values.editing) && rows.at(*values.editing).row->editorView())
          again = Revealed{*values.editing, rows.at(*values.editing).row->editorView()};
        if (!again) return;
        // Revealed once its row has settled, as an opened part is: an
        // editor fitted to the new height is laid out at it after this turn.
        revealed = again;
        keepRevealed();
      });
  }
  return QScrollArea::viewportEvent(event);
}
