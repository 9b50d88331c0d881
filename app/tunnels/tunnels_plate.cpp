#include "tunnels/tunnels_plate.hpp"

#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "controls/buttons.hpp"
#include "controls/fitted_labels.hpp"
#include "controls/small_views.hpp"
#include "controls/tinted_menu.hpp"
#include "tunnels/tunnel_order.hpp"
#include "visual/access_settings.hpp"
#include "visual/pipe_views.hpp"
#include "visual/platform.hpp"

namespace {

// Lies over the card column while loading: dims it toward the plate's
// glass and takes every click.
class Veil : public QWidget {
 public:
  Veil(std::function<double()> opacity, std::function<QColor()> glass, QWidget* parent)
      : QWidget(parent), opacity(std::move(opacity)), glass(std::move(glass)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor cover = glass();
    cover.setAlphaF(std::clamp(1 - opacity(), 0.0, 1.0));
    if (cover.alpha() == 0) return;
    QPainter(this).fillRect(rect(), cover);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

 private:
  std::function<double()> opacity;
  std::function<QColor()> glass;
};

QString text(const std::string& words) { return QString::fromStdString(words); }

// The column of cards. Once laid out it asks for the width it stands at,
// not the widest card's own: a layout measures its content's height at the
// width the content asks for, and each layout above the column asks at
// its own; at the widest card's width, every card of a long list was
// measured again at a width no layout gives it, whenever that card's
// words changed or a card opened.
class CardColumn : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override {
    if (!layout() || width() <= 0) return QWidget::sizeHint();
    return QSize(width(), layout()->totalHeightForWidth(width()));
  }
};

// Whether two values show the same plate around its cards: all but the
// tunnels themselves, whose cards are compared on what they show.
bool sameAround(const PlateValues& a, const PlateValues& b) {
  const auto around = [](const PlateValues& v) {
    // The order shows only in the cards' column, which tells its own change.
    return std::tie(v.opened, v.loading, v.loadingWords, v.holding, v.syncing, v.arrived, v.synced, v.here, v.autoOn,
                    v.fresh, v.privacy, v.bites, v.aim, v.behind, v.attentive);
  };
  return around(a) == around(b) && a.tunnels.size() == b.tunnels.size();
}

void inkedWindowText(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

TunnelsPlate::TunnelsPlate(PlateActions acts, const seams::Timeline& clock, QWidget* discs, QWidget* parent,
                           Motion::Timeline& timeline)
    : QWidget(parent),
      actions(std::move(acts)),
      clock(clock),
      discs(discs),
      timeline(timeline),
      ordering(Tunnel::titleCollator()) {
  auto* outer = new QHBoxLayout(this);
  // The plate keeps room for its shadow inside its widget; that room counts
  // toward the padding around it.
  outer->setContentsMargins(int(std::max(padding - PlateView::shadowRoom.left(), 0.0)), 0,
                            int(std::max(padding - PlateView::shadowRoom.right(), 0.0)), 0);
  plateView = new PlateView(this, timeline);
  plateView->setMaximumWidth(int(maxWidth + PlateView::shadowRoom.left() + PlateView::shadowRoom.right()));
  plateView->setSpacing(spacing);
  // As wide as the room allows up to its maximum, centred: not the width
  // its content asks for, which a wrapping status line would narrow.
  outer->addStretch(1);
  outer->addWidget(plateView, 1 << 16);
  outer->addStretch(1);
  plateView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  heightEase = new HeightEase(this, timeline, AccessSettings::shared().current());

  // ---- The header.
  header = new QWidget(plateView);
  headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(8);
  headerRow->setAlignment(Qt::AlignTop);
  auto* brandRow = new QHBoxLayout;
  brandRow->setSpacing(14);
  mark = new Mark(52, true, header);
  brandRow->addWidget(mark, 0, Qt::AlignVCenter);
  auto* words = new QVBoxLayout;
  words->setSpacing(1);
  brand = new QLabel(text(Tunnel::PlateWords::brand), header);
  brand->setFont(Theme::brand());
  statusBox = new QWidget(header);
  auto* cell = new QGridLayout(statusBox);
  cell->setContentsMargins(0, 0, 0, 0);
  // The tagline is laid out unseen under the status line, so the line never
  // takes less room than the tagline and the header does not jump.
  // Where the header has less room than the tagline wants (wider fonts
  // than the design's), both lines wrap rather than lose their ends.
  ghost = WrappedLabel::balanced(text(Tunnel::PlateWords::tagline), Theme::tag(), Qt::AlignLeft, statusBox);
  Concealed::set(ghost, true);
  {
    QPalette clear = ghost->palette();
    clear.setColor(QPalette::WindowText, Qt::transparent);
    ghost->setPalette(clear);
  }
  status = WrappedLabel::balanced({}, Theme::tag(), Qt::AlignLeft, statusBox);
  // Both take the cell's whole width, so they wrap only where it runs out.
  cell->addWidget(ghost, 0, 0, Qt::AlignTop);
  cell->addWidget(status, 0, 0, Qt::AlignTop);
  words->addWidget(brand);
  words->addWidget(statusBox);
  brandRow->addLayout(words);
  headerRow->addLayout(brandRow, 1);
  headerRow->addSpacing(8);

  pencilButton = new PolicyButton(
      [this] {
        if (actions.editPolicy) actions.editPolicy();
      },
      header, timeline);
  headerRow->addWidget(pencilButton, 0, Qt::AlignTop);
  add = new BareButton([](QPainter&, const QRectF&) {}, header, timeline);
  add->setAccessibleName(text(Tunnel::PlateWords::add));
  add->setToolTip(add->accessibleName());
  add->setCursor(Qt::PointingHandCursor);
  plusDisc = new Plus(false, add, timeline);
  add->setFixedSize(plusDisc->sizeHint());
  // The menu hangs from the disc, not from the room it keeps to dip into.
  popped = new PoppedMenu(add, QMargins(0, 0, 0, add->height() - int(Plus::frame().height())));
  connect(add, &QAbstractButton::clicked, this, [this] {
    poppingAdd = true;
    std::vector<PoppedMenu::Entry> entries{
        PoppedMenu::Item{text(Tunnel::PlateWords::sync), std::nullopt,
                         [this] {
                           if (actions.sync) actions.sync();
                         }},
        PoppedMenu::Separator{},
        PoppedMenu::Item{text(Tunnel::PlateWords::addTunnel), std::nullopt,
                         [this] {
                           if (actions.setImporting) actions.setImporting(true);
                         }},
        PoppedMenu::Item{text(Tunnel::PlateWords::addPassphrase), std::nullopt,
                         [this] {
                           if (actions.setShowingCode) actions.setShowingCode(true);
                         }},
    };
    popped->refresh({[this] { return poppingAdd; }, [this](bool value) { poppingAdd = value; }}, std::move(entries));
  });
  headerRow->addWidget(add, 0, Qt::AlignTop);
  addRoom = new QWidget(header);
  addRoom->setFixedSize(44, 44);
  Concealed::set(addRoom, true);
  headerRow->addWidget(addRoom, 0, Qt::AlignTop);
  plateView->contentLayout()->addWidget(header);

  // ---- The card column.
  cardColumn = new CardColumn(plateView);
  cardLayout = new QVBoxLayout(cardColumn);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  cardLayout->setSpacing(int(std::max(cardSpacing - CardView::glowRoom.top() - CardView::glowRoom.bottom(), 0.0)));
  Concealed::allow(cardColumn);
  plateView->contentLayout()->addWidget(cardColumn);
  veil = new Veil([this] { return columnOpacity(); }, [this] { return PlateState::glassTint(scheme, false); },
                  cardColumn);
  veil->hide();
  auto* frames = new FrameClock(veil, [this] { return followVeil(); });
  veil->setProperty("frames", QVariant::fromValue(static_cast<QObject*>(frames)));
  frames->setParent(veil);

  for (QWidget* watched : {static_cast<QWidget*>(this), static_cast<QWidget*>(plateView), header,
                           static_cast<QWidget*>(pencilButton), cardColumn})
    watched->installEventFilter(this);
  // What holds the plate moves it in the pane's space too: a scroll moves
  // the holder, not the plate within it.
  if (parent) parent->installEventFilter(this);
  setScheme(scheme);
}

bool TunnelsPlate::followVeil() {
  const bool dimming = dim.running(timeline.now());
  const bool covered = veil->isVisible();
  veil->setVisible(shown.loading || dimming);
  // Uncovered, the card under a still pointer takes the highlight.
  if (covered && !veil->isVisible()) followPointer();
  return dimming;
}

double TunnelsPlate::columnOpacity() const { return dim.value(timeline.now()); }

TunnelCard* TunnelsPlate::card(const std::string& name) const {
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : found->second;
}

std::vector<TunnelCard*> TunnelsPlate::cards() const {
  std::vector<TunnelCard*> list;
  for (int i = 0; i < cardLayout->count(); ++i)
    if (auto* made = qobject_cast<TunnelCard*>(cardLayout->itemAt(i)->widget())) list.push_back(made);
  return list;
}

TunnelsPlate::Terms TunnelsPlate::clockMoved() {
  Terms terms;
  for (const Proto::TunnelState& each : ordered) {
    if (!each.issued) continue;
    terms.shown = true;
    TunnelCard* made = card(each.name);
    if (!made) continue;
    std::string note = Tunnel::note(each, clock);
    if (note == made->values().note) continue;
    Tunnel::CardValues values = made->values();
    values.note = std::move(note);
    terms.changed = made->setValues(values) || terms.changed;
  }
  return terms;
}

const Proto::TunnelState* TunnelsPlate::tunnel(const std::string& name) const {
  for (const Proto::TunnelState& each : ordered)
    if (each.name == name) return &each;
  return nullptr;
}

void TunnelsPlate::setScheme(ColorScheme next) {
  scheme = next;
  plateView->setScheme(next);
  mark->setScheme(next);
  inkedWindowText(brand, Theme::ink(next));
  inkedWindowText(status, Theme::muted(next));
  pencilButton->setScheme(next);
  plusDisc->setScheme(next);
  for (auto& [name, made] : byName) made->setScheme(next);
  veil->update();
}

namespace {
std::vector<std::string> namesOf(const std::vector<Proto::TunnelState>& tunnels) {
  std::vector<std::string> out;
  out.reserve(tunnels.size());
  for (const Proto::TunnelState& tunnel : tunnels) out.push_back(tunnel.name);
  return out;
}
}  // namespace

bool TunnelsPlate::setValues(PlateValues next) {
  const bool loadingChanged = next.loading != shown.loading;
  const bool opening = first;
  const bool around = opening || !sameAround(next, shown);
  std::vector<std::string> before = namesOf(ordered);
  shown = std::move(next);
  ordered = ordering(shown.tunnels, shown.order);
  // Cards that came or went change the plate's height, which eases there;
  // the same cards in a new order (a drop in "Edit tunnels") stand as tall
  // as before, and measuring every card of a long list again to find that
  // out held the window.
  std::vector<std::string> now = namesOf(ordered);
  bool regrouped = false;
  if (!opening && now != before) {
    // The cards shown are those of the names before.
    regrouped = now.size() != byName.size() ||
                !std::ranges::all_of(now, [this](const std::string& name) { return byName.contains(name); });
    // Under a panel the same cards keep the order they stood in until the
    // panel goes: what shows of the plate there is a blur, and laying out
    // a long column anew held the window at every drop in "Edit tunnels".
    if (!regrouped && shown.behind) keepOrder(before);
  }
  if (regrouped) heightEase->hold();

  plateView->setContext(PlateContext{{}, shown.behind, shown.attentive});
  plateView->setBites(shown.bites);
  plateView->setSparkling(shown.loading || shown.syncing);
  plateView->setFlares(shown.arrived);
  plateView->setHolding(shown.holding);

  const double target = Tunnel::columnOpacity(shown.loading);
  if (first) {
    dim.jump(target);
  } else if (loadingChanged) {
    // The change waits for the sparkle to fade.
    dim.set(target, timeline.now(), Motion::Curve::easeOut(loadingEase).delayed(PipeSparkle::fading));
  }
  first = false;
  followVeil();
  veil->raise();
  cardColumn->setEnabled(!shown.loading);
  Concealed::set(cardColumn, shown.loading);
  if (auto* frames = qobject_cast<FrameClock*>(veil->property("frames").value<QObject*>());
      frames && (opening || loadingChanged))
    frames->kick();

  showHeader();
  const bool cardsChanged = showCards();
  flowHeader();
  if (regrouped) heightEase->follow(resizeEase);
  report();
  return around || cardsChanged;
}

void TunnelsPlate::keepOrder(const std::vector<std::string>& names) {
  std::unordered_map<std::string_view, std::size_t> at;
  at.reserve(ordered.size());
  for (std::size_t i = 0; i < ordered.size(); ++i) at.emplace(ordered[i].name, i);
  std::vector<std::size_t> from;
  from.reserve(names.size());
  for (const std::string& name : names) from.push_back(at.at(name));
  std::vector<Proto::TunnelState> kept;
  kept.reserve(from.size());
  for (std::size_t i : from) kept.push_back(std::move(ordered[i]));
  ordered = std::move(kept);
}

bool TunnelsPlate::setBites(std::vector<Bite> bites) {
  // The veil's own clock may not have ticked since its dim ran out.
  followVeil();
  if (bites == shown.bites) return false;
  shown.bites = std::move(bites);
  plateView->setBites(shown.bites);
  flowHeader();
  report();
  return true;
}

bool TunnelsPlate::setCover(bool behind, bool attentive) {
  if (behind == shown.behind && attentive == shown.attentive) return false;
  shown.behind = behind;
  shown.attentive = attentive;
  plateView->setContext(PlateContext{{}, shown.behind, shown.attentive});
  return true;
}

void TunnelsPlate::showHeader() {
  const Tunnel::PlateHead head = Tunnel::plateHead(shown.tunnels.size(), shown.loading, shown.loadingWords,
                                                   shown.synced, shown.syncing);
  status->setText(text(head.status));
  pencilButton->setVisible(head.pencil);
  add->setVisible(head.addDisc);
  addRoom->setVisible(!head.addDisc);
  plusDisc->setBeckons(head.beckons);
}

CardActions TunnelsPlate::cardActions(const std::string& name) {
  // Each action finds the tunnel in the latest values, so a card kept
  // across statuses always acts on the tunnel as it now stands.
  auto with = [this, name](auto act) {
    return [this, name, act] {
      if (const Proto::TunnelState* found = tunnel(name)) act(*found);
    };
  };
  CardActions made;
  made.toggle = [this, name](bool on) {
    if (const Proto::TunnelState* found = tunnel(name); found && actions.switchTo) actions.switchTo(*found, on);
  };
  made.tap = [this, name] {
    if (actions.open) actions.open(name);
  };
  made.forget = with([this](const Proto::TunnelState& t) {
    if (actions.remove) actions.remove(t);
  });
  made.edit = with([this](const Proto::TunnelState& t) {
    if (actions.edit) actions.edit(t);
  });
  made.renew = with([this](const Proto::TunnelState& t) {
    if (actions.renew) actions.renew(t);
  });
  return made;
}

bool TunnelsPlate::showCards() {
  bool changed = false;
  cardColumn->setVisible(!ordered.empty());
  std::optional<std::pair<Raised, std::string>> aim;
  if (shown.aim) aim = std::pair{shown.aim->tone, shown.aim->row};
  const Tunnel::CardContext context{shown.tunnels, shown.here,    shown.opened, shown.autoOn,
                                    shown.fresh,   shown.privacy, aim,          clock};

  // Cards are kept by name: a status every second must not cost a card its
  // hover, a pending turn-off or a running animation.
  std::map<std::string, TunnelCard*> kept;
  std::vector<TunnelCard*> column;
  for (const Proto::TunnelState& each : ordered) {
    Tunnel::CardValues values = Tunnel::cardValues(each, context);
    values.renews = values.ended.has_value() && bool(actions.renew);
    TunnelCard* made = card(each.name);
    if (made) {
      changed = made->setValues(values) || changed;
    } else {
      made = new TunnelCard(values, cardActions(each.name), cardColumn, timeline, scheme);
      made->setContextMenuPolicy(Qt::CustomContextMenu);
      made->setMovesFollowed([this] { pointerLater.ask(); });
      connect(made, &TunnelCard::litChanged, this, [this, made](bool on) {
        std::erase_if(lit, [made](const QPointer<TunnelCard>& was) { return !was || was == made; });
        if (!on) return;
        // The pointer is over this card, so over no other: a card the list
        // brought under a still pointer heard no enter from the window,
        // and hears no leave when the pointer goes on.
        dropHighlights(made);
        lit.emplace_back(made);
      });
      const std::string name = each.name;
      connect(made, &QWidget::customContextMenuRequested, this, [this, made, name](const QPoint& at) {
        const Proto::TunnelState* found = tunnel(name);
        if (!found) return;
        QMenu* menu = rowMenu(*found, shown.opened == name, actions, scheme, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // While the menu holds the pointer the card may hear no leave (X11
        // tells the window under a grab nothing): once it has gone, the
        // highlight follows where the pointer is.
        connect(menu, &QMenu::aboutToHide, made, [made] {
          QMetaObject::invokeMethod(
              made, [made] { made->followPointer(); }, Qt::QueuedConnection);
        });
        menu->popup(made->mapToGlobal(at));
      });
    }
    kept[each.name] = made;
    column.push_back(made);
  }
  // The column is filled anew only when its cards or their order change:
  // every card taken out and put back lays all of them out again, which
  // with a long list cost more than the rest of a status.
  bool same = cardLayout->count() == int(column.size());
  for (int i = 0; same && i < cardLayout->count(); ++i)
    same = cardLayout->itemAt(i)->widget() == column[std::size_t(i)];
  // A card that came or went changes the column too.
  if (!same) {
    changed = true;
    // A card kept goes back in its own item: the item keeps the sizes it
    // measured, so a new order (a drop in "Edit tunnels") measures no card
    // anew.
    std::map<QWidget*, QLayoutItem*> items;
    for (int at = cardLayout->count() - 1; at >= 0; --at) {
      QLayoutItem* item = cardLayout->takeAt(at);
      if (item->widget()) items.emplace(item->widget(), item);
      else delete item;
    }
    for (TunnelCard* made : column) {
      if (const auto item = items.extract(made)) cardLayout->addItem(item.mapped());
      else cardLayout->addWidget(made);
    }
    for (const auto& [widget, item] : items) delete item;
  }
  // Shown now rather than when the layout gets round to it, so the plate's
  // new height can be measured at once. Showing a card in a shown column
  // lays out the column and every layout above it: the column's layout
  // holds still while the new cards show and lays them out together after.
  bool shownNow = false;
  cardLayout->setEnabled(false);
  for (auto& [name, made] : kept) {
    shownNow = shownNow || made->isHidden();
    made->setVisible(true);
  }
  cardLayout->setEnabled(true);
  // What the held layout let pass is asked for again, so a column not yet
  // on screen is laid out when it shows rather than left at its old size.
  if (shownNow) cardLayout->invalidate();
  if (shownNow && cardColumn->isVisible()) {
    for (QWidget* laid = cardColumn; laid && laid->layout(); laid = laid->parentWidget()) {
      laid->layout()->activate();
      if (laid->isWindow()) break;
    }
  }
  for (auto& [name, made] : byName)
    if (!kept.contains(name)) delete made;
  byName = std::move(kept);
  veil->raise();
  followTabs();
  return changed;
}

namespace {

// The controls of `card` Tab stops at, in the order they stand in it.
std::vector<QWidget*> tabStops(const TunnelCard* card) {
  std::vector<QWidget*> stops;
  for (QWidget* w : card->findChildren<QWidget*>())
    if (w->focusPolicy() & Qt::TabFocus) stops.push_back(w);
  return stops;
}

}  // namespace

void TunnelsPlate::followTabs() {
  // An open card may have gained controls.
  std::vector<std::string> names{shown.opened.value_or("")};
  for (const Proto::TunnelState& each : ordered) names.push_back(each.name);
  if (names == tabbed) return;
  const bool sameOrder = names.size() == tabbed.size() &&
                         std::equal(names.begin() + 1, names.end(), tabbed.begin() + 1);
  tabbed = names;
  if (sameOrder) {
    // Only the card that opened gained controls (its details, made as it
    // opens, stand last in the window's chain): they go after the controls
    // of the card before it, the rest of the chain as it was. A card that
    // closed keeps its details, hidden, where they stand.
    if (!shown.opened) return;
    const auto at = std::find_if(ordered.begin(), ordered.end(),
                                 [&](const Proto::TunnelState& each) { return each.name == *shown.opened; });
    if (at == ordered.end()) return;
    QWidget* before = add;
    for (auto earlier = std::make_reverse_iterator(at); earlier != ordered.rend(); ++earlier) {
      const std::vector<QWidget*> stops = tabStops(card(earlier->name));
      if (!stops.empty()) {
        before = stops.back();
        break;
      }
    }
    for (QWidget* stop : tabStops(card(at->name))) {
      QWidget::setTabOrder(before, stop);
      before = stop;
    }
    return;
  }
  // Tab walks the cards as they stand on the plate, not in the order they
  // were made: a tunnel gained later sits among the others. Each card's own
  // controls go in the order they stand in it.
  std::vector<QWidget*> chain;
  for (const Proto::TunnelState& each : ordered)
    for (QWidget* stop : tabStops(card(each.name))) chain.push_back(stop);
  // Each control is put straight after the Add disc, the last first. Qt
  // looks back from the control it moves for the focusable widget before
  // it, over every widget that takes no focus; put first to last, each
  // control had left its card for that search to cross, so every search
  // crossed all the cards placed before it.
  for (auto control = chain.rbegin(); control != chain.rend(); ++control) QWidget::setTabOrder(add, *control);
}

QMenu* TunnelsPlate::rowMenu(const Proto::TunnelState& tunnel, bool open, const PlateActions& actions,
                             ColorScheme scheme, QWidget* parent) {
  auto* menu = new QMenu(parent);
  // Menus have no destructive role here: such an item's words take the
  // destructive colour, as the desktop marks one.
  menu->setStyle(&TintedMenu::style());
  for (const Tunnel::RowEntry& entry : Tunnel::rowMenu(tunnel, open)) {
    using Act = Tunnel::RowEntry::Act;
    if (entry.act == Act::separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(PoppedMenu::plain(text(entry.title)));
    action->setEnabled(entry.enabled);
    if (entry.destructive) TintedMenu::tint(*action, Theme::destructive(scheme));
    // The menu acts on the tunnel as it was when the menu opened.
    QObject::connect(action, &QAction::triggered, menu, [entry, tunnel, actions] {
      switch (entry.act) {
        case Act::toggle:
          if (actions.switchTo) actions.switchTo(tunnel, entry.turnsOn);
          break;
        case Act::details:
          if (actions.open) actions.open(tunnel.name);
          break;
        case Act::copy:
          PlatformPasteboard::copy(text(entry.copies));
          PlatformFeedback::landed();
          break;
        case Act::remove:
          if (actions.remove) actions.remove(tunnel);
          break;
        case Act::separator: break;
      }
    });
  }
  return menu;
}

void TunnelsPlate::flowHeader() {
  const QMarginsF flow = flowingAround(shown.bites, plateView->frameInPlate(header), false);
  headerRow->setContentsMargins(int(std::round(flow.left())), 0, int(std::round(flow.right())), 0);
}

void TunnelsPlate::followPointer() {
  // Only the cards lit now and the one under the pointer can change: a long
  // list is not asked card by card where the pointer lies, nor the screen
  // more than once (each asking is a trip to the display server).
  const QPoint pointer = QCursor::pos();
  for (const QPointer<TunnelCard>& made : std::vector(lit.begin(), lit.end()))
    if (made) made->followPointer(pointer);
  // Under the veil the cards are inert, as they are to the pointer itself.
  if (veil->isVisible()) return;
  if (TunnelCard* made = cardAt(cardColumn->mapFromGlobal(pointer))) made->followPointer(pointer);
}

TunnelCard* TunnelsPlate::cardAt(QPoint at) const {
  // By its place in the column, where the cards stand top to bottom: a
  // long list is not searched card by card.
  int first = 0, last = cardLayout->count() - 1;
  while (first <= last) {
    const int middle = (first + last) / 2;
    QWidget* card = cardLayout->itemAt(middle)->widget();
    const QRect frame = card ? card->geometry() : QRect();
    if (at.y() < frame.top()) {
      last = middle - 1;
    } else if (at.y() > frame.bottom()) {
      first = middle + 1;
    } else {
      return frame.contains(at) ? qobject_cast<TunnelCard*>(card) : nullptr;
    }
  }
  return nullptr;
}

void TunnelsPlate::dropHighlights(const TunnelCard* kept) {
  for (const QPointer<TunnelCard>& made : std::vector(lit.begin(), lit.end()))
    if (made && made != kept) made->dropHighlight();
}

void TunnelsPlate::watchWindow() {
  QWidget* now = window();
  if (now == watchedWindow) return;
  if (watchedWindow && watchedWindow != parentWidget()) watchedWindow->removeEventFilter(this);
  watchedWindow = now;
  if (now != this) now->installEventFilter(this);
}

void TunnelsPlate::report() {
  if (!discs) return;
  const QRectF box = plateView->plateRect();
  const QRectF plateFrame(QPointF(plateView->mapTo(discs, box.topLeft().toPoint())), box.size());
  if (lastPlate != plateFrame) {
    lastPlate = plateFrame;
    if (actions.placedPlate) actions.placedPlate(plateFrame);
  }
  if (pencilButton->isVisible()) {
    const QRectF pencilFrame(QPointF(pencilButton->mapTo(discs, QPoint(0, 0))), QSizeF(pencilButton->size()));
    if (lastPencil != pencilFrame) {
      lastPencil = pencilFrame;
      if (actions.placedPencil) actions.placedPencil(pencilFrame);
    }
  }
}

bool TunnelsPlate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow) {
    // The pointer left the window, so it lies over no card. The window
    // tells only the widget it last sent the pointer to, which need not be
    // a card lit by the list moving under the pointer.
    if (event->type() == QEvent::Leave) dropHighlights();
    if (watched != this && watched != parent()) return QWidget::eventFilter(watched, event);
  }
  if (watched == this && event->type() == QEvent::Show) watchWindow();
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      if (watched == cardColumn) {
        veil->setGeometry(cardColumn->rect());
      } else {
        if (watched == header) flowHeader();
        report();
      }
      if (event->type() == QEvent::Move) followPointer();
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}
