/*
 * Builds the status panel's two pages and keeps them current: a quiet page with still bars, two
 * texts and a Back button, and a scrolling column of cards, the summary first, then one card per
 * tunnel row. Every reading, scheme change or showing goes through refresh, which picks the page,
 * fills the summary, creates, updates, reorders or deletes row cards by id, and steps the spots.
 * The spots field lies behind the summary card, its geometry following that card through an event
 * filter, and the field's changed callback redraws the spots through placeField.
 */
#include "status/status_panel.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "status/spark.hpp"
#include "status/spots_field.hpp"
#include "status/status_bars.hpp"
#include "visual/fold_fade.hpp"
#include "visual/controls/buttons.hpp"
#include "visual/bubble.hpp"
#include "visual/card_view.hpp"
#include "visual/plate_view.hpp"

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

QLabel* label(const QString& words, const QFont& font, QWidget* parent) {
  auto* l = new QLabel(words, parent);
  l->setFont(font);
  l->setAlignment(Qt::AlignHCenter);
  l->setWordWrap(true);
  return l;
}

void setInk(QLabel* l, const QColor& ink) {
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, ink);
  l->setPalette(palette);
}

constexpr double headHeight = 24, sparkHeight = 22, rowSpacing = 10;

// One line of the mono figure font, a 2-point gap and two lines of the meta caption font, matching
// what paintFigures draws below.
double figuresHeight() { return QFontMetricsF(Theme::mono()).height() + 2 + 2 * QFontMetricsF(Theme::meta()).height(); }

}  // namespace

void paintFigures(QPainter& painter, QPointF at, double width, const std::vector<std::pair<QString, QString>>& figures,
                  ColorScheme scheme) {
  // Returning on empty also keeps figures.size() − 1 below from wrapping round to a huge count.
  if (figures.empty()) return;
  const double spacing = 10;
  // Equal columns less the 10-point gaps: four figures across 300 points give (300 − 30) ÷ 4 =
  // 67.5 points each.
  const double each = (width - spacing * double(figures.size() - 1)) / double(figures.size());
  const QFontMetricsF mono(Theme::mono());
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const double x = at.x() + double(i) * (each + spacing);
    painter.setFont(Theme::mono());
    painter.setPen(Theme::ink(scheme));
    painter.drawText(QRectF(x, at.y(), each, mono.height()), Qt::AlignLeft | Qt::AlignTop, figures[i].first);
    painter.setFont(Theme::meta());
    painter.setPen(Theme::muted(scheme));
    // The caption sits 2 points under the figure and may wrap, but only into the two meta lines
    // figuresHeight reserves.
    painter.drawText(QRectF(x, at.y() + mono.height() + 2, each, 2 * QFontMetricsF(Theme::meta()).height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, figures[i].second);
  }
}

// ---- summary ----------------------------------------------------------

StatusSummaryView::StatusSummaryView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Its height is what its text needs: a long column of rows scrolls
  // rather than squeezing the cards empty.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusSummaryView::set(const StatusReading& reading, ColorScheme drawnIn) {
  count = text(StatusPanelParts::carryingWords(reading));
  values = {{text(Figure::bytes(reading.rxBytes())), "Down"},
            {text(Figure::bytes(reading.txBytes())), "Up"},
            {text(Figure::latency(reading.latencyMs())), "Worst latency"},
            {text(Figure::loss(reading.lossPermil())), "Worst loss"}};
  scheme = drawnIn;
  update();
}

// The width is only a hint; the height is the heading, a 12-point gap and the figures, and the
// fixed vertical policy holds the card to it.
QSize StatusSummaryView::sizeHint() const { return {300, int(std::ceil(headHeight + 12 + figuresHeight()))}; }

void StatusSummaryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(Theme::cardTitle());
  painter.setPen(Theme::ink(scheme));
  painter.drawText(QRectF(0, 0, width(), headHeight), Qt::AlignLeft | Qt::AlignVCenter, "Status");
  painter.setFont(Theme::meta());
  painter.setPen(Theme::muted(scheme));
  painter.drawText(QRectF(0, 0, width(), headHeight), Qt::AlignRight | Qt::AlignVCenter, count);
  paintFigures(painter, {0, headHeight + 12}, width(), values, scheme);
}

// ---- row --------------------------------------------------------------

StatusRowView::StatusRowView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusRowView::set(const TunnelReading& reading, const QString& said, ColorScheme drawnIn) {
  // Only gaining or losing a flow changes the row's height, by the spark line, so only then is the
  // layout asked to measure again.
  const bool grew = bool(shown.flow) != bool(reading.flow);
  shown = reading;
  standing = said;
  scheme = drawnIn;
  if (grew) updateGeometry();
  update();
}

void StatusRowView::setSaid(const QString& said) {
  // clockMoved calls this for each row every second, so an unchanged text costs no repaint.
  if (said == standing) return;
  standing = said;
  update();
}

QSize StatusRowView::sizeHint() const {
  double h = headHeight + rowSpacing + figuresHeight();
  // For example, with headHeight 24 and rowSpacing 10, a flow adds 22 + 10 = 32 points.
  if (shown.flow) h += sparkHeight + rowSpacing;
  return {300, int(std::ceil(h))};
}

void StatusRowView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tint = StatusPanel::colour(shown.slot, scheme);
  const double mid = headHeight / 2;
  double x = 0;
  painter.save();
  // The dot alone takes dotOpacity; save and restore keep it from dimming the text drawn next.
  painter.setOpacity(dotOpacity());
  painter.setPen(Qt::NoPen);
  painter.setBrush(tint);
  painter.drawEllipse(QRectF(0, mid - 4.5, 9, 9));
  painter.restore();
  // The 9-point dot, centred on the heading's middle, then a 9-point gap before the flag or title.
  x += 9 + 9;
  if (shown.flag) {
    QFont flagFont = font();
    flagFont.setPixelSize(22);
    painter.setFont(flagFont);
    const QString flag = text(*shown.flag);
    // The flag's text is measured in its own 22-pixel font so the title starts 9 points after it.
    const double w = QFontMetricsF(flagFont).horizontalAdvance(flag);
    painter.drawText(QRectF(x, 0, w, headHeight), Qt::AlignLeft | Qt::AlignVCenter, flag);
    x += w + 9;
  }
  painter.setFont(Theme::meta());
  const double saidWidth = QFontMetricsF(Theme::meta()).horizontalAdvance(standing);
  // A warning tone draws the standing text in the warn colour; every other tone is muted.
  painter.setPen(shown.standing().tone() == TunnelReading::Standing::Tone::warn ? Theme::warn(scheme)
                                                                                : Theme::muted(scheme));
  painter.drawText(QRectF(0, 0, width(), headHeight), Qt::AlignRight | Qt::AlignVCenter, standing);
  painter.setFont(Theme::cardTitle());
  painter.setPen(Theme::ink(scheme));
  const QFontMetricsF titleMetrics(Theme::cardTitle());
  // The title gets what lies between the dot or flag and the right-aligned standing text, keeping
  // 8 points clear, and is elided into it; a narrow row clamps the room to zero rather than a
  // negative width.
  const double room = std::max(0.0, width() - x - 8 - saidWidth);
  painter.drawText(QRectF(x, 0, room, headHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(text(shown.label), Qt::ElideRight, room));

  double y = headHeight + rowSpacing;
  if (shown.flow) {
    const QString rate = text(Transfer::rateLabel(shown.flow->current));
    const double rateWidth = QFontMetricsF(Theme::meta()).horizontalAdvance(rate);
    // The spark takes the width left of the rate label, less a 10-point gap, clamped at zero.
    const double sparkWidth = std::max(0.0, width() - rateWidth - 10);
    Spark::paint(painter, QRectF(0, y, sparkWidth, sparkHeight), *shown.flow, tint, scheme);
    painter.setFont(Theme::meta());
    painter.setPen(Theme::muted(scheme));
    painter.drawText(QRectF(width() - rateWidth, y, rateWidth, sparkHeight), Qt::AlignRight | Qt::AlignVCenter, rate);
    y += sparkHeight + rowSpacing;
  }
  // This opacity stays in force for all the figures; the dot's opacity was already undone by
  // restore.
  painter.setOpacity(figuresOpacity());
  paintFigures(painter, {0, y}, width(),
               {{text(Figure::bytes(shown.rxBytes)), "Down"},
                {text(Figure::bytes(shown.txBytes)), "Up"},
                {text(Figure::latency(shown.latencyMs)), "Latency"},
                {text(Figure::loss(shown.lossPermil)), "Loss"}},
               scheme);
}

// ---- panel ------------------------------------------------------------

QColor StatusPanel::colour(std::int64_t slot, ColorScheme scheme) {
  const std::vector<QColor> colours = Theme::tunnelColours(scheme);
  // A slot that colourIndex maps to no index gets the accent colour.
  const auto index = StatusPanelParts::colourIndex(slot, colours.size());
  return index ? colours[*index] : Theme::accent(scheme);
}

StatusPanel::StatusPanel(std::function<void()> closing, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), close(std::move(closing)), stepper(state.field, timeline) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Page 0 is the quiet view and page 1 the scrolling cards; refresh and showsQuiet rely on that
  // order of addWidget.
  pages = new QStackedLayout(this);
  pages->setContentsMargins(0, 0, 0, 0);

  // The quiet view: a plate in the middle.
  auto* quietPage = new QWidget(this);
  auto* quietColumn = new QVBoxLayout(quietPage);
  // Centred below the band, as if the panel did not rise into it.
  quietColumn->setContentsMargins(24, rise, 24, 0);
  quietColumn->addStretch();
  quiet = new PlateView(quietPage, timeline);
  // The plate's own spacing leaves room for the glow of cards; these are
  // plain items, so they stand in one column of their own, 14 apart.
  auto* quietItems = new QWidget(quiet);
  auto* items = new QVBoxLayout(quietItems);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(14);
  quiet->contentLayout()->addWidget(quietItems);
  // These bars are never set moving here: their paintEvent always draws them still.
  auto* bars = new StatusBarsView(26, quietItems);
  bars->setInk(Theme::muted(scheme));
  // Kept so setScheme can recolour the bars without searching for them.
  quietBars = bars;
  items->addWidget(bars, 0, Qt::AlignHCenter);
  auto* title = label("No tunnel is switched on.", Theme::cardTitle(), quietItems);
  auto* note = label("Figures for each tunnel appear here once one is switched on.", Theme::cardNote(), quietItems);
  // setScheme tells the title from the note by this name, and finds the Back button by its name
  // below.
  title->setObjectName("quietTitle");
  note->setObjectName("quietNote");
  items->addWidget(title);
  items->addWidget(note);
  auto* back = new CTA(
      "Back", true,
      [this] {
        // An empty closing function is checked first, so Back then does nothing.
        if (close) close();
      },
      quietItems);
  back->setObjectName("back");
  // Its own width, centred like the texts above it.
  items->addSpacing(2);
  items->addWidget(back, 0, Qt::AlignHCenter);
  quietColumn->addWidget(quiet);
  quietColumn->addStretch();
  pages->addWidget(quietPage);

  // The figures: a scroll view of cards, at most a sheet wide.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet("QScrollArea { background: transparent; }");
  // Clear of the bubble's round corners.
  indicators = new Scrolling::Indicators(scroll, scheme, {.ends = int(Shaped{}.corner)}, timeline);
  // Made without a parent; setWidget below makes the scroll area its owner.
  content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* centring = new QHBoxLayout(content);
  centring->setContentsMargins(0, 0, 0, 0);
  // The spots lie beside the column of cards rather than in it, so all
  // that lies over them is one widget, painted on its own in one pass.
  auto* stage = new QWidget(content);
  stage->setMaximumWidth(int(Theme::sheetWidth));
  auto* filling = new QVBoxLayout(stage);
  filling->setContentsMargins(0, 0, 0, 0);
  column = new QWidget(stage);
  filling->addWidget(column);
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(20, 30, 20, 32);
  // Each card reserves room above and below for its glow, so the spacing subtracts it: the visible
  // cards stand 14 points apart.
  stack->setSpacing(14 - int(CardView::glowRoom.top() + CardView::glowRoom.bottom()));
  // A child of stage, not of column: eventFilter maps the summary card's place into stage
  // coordinates for it.
  spots = new SpotsField(stage, timeline);
  summaryCard = new CardView(column, timeline);
  summary = new StatusSummaryView(summaryCard);
  summaryCard->contentLayout()->addWidget(summary);
  // Moves and resizes of the summary card reach eventFilter, which lays the spots under it.
  summaryCard->installEventFilter(this);
  stack->addWidget(summaryCard);
  stack->addStretch();
  centring->addWidget(stage);
  scroll->setWidget(content);
  // Set after setWidget, which turns it on: a filled content counts as
  // opaque, so the bubble's glass under it was never drawn and the pane
  // showed through the cards.
  content->setAutoFillBackground(false);
  // More cards than the bubble holds: the last ones fade out under a fold
  // between two cards, none cut by the glass's edge.
  FoldFade::follow(scroll);
  pages->addWidget(scroll);

  // Fires when the field's places change, so the spots are redrawn at the new places.
  state.field.changed = [this] { placeField(); };
}

// The callback captures this; clearing it first keeps the field from calling placeField during the
// rest of destruction.
StatusPanel::~StatusPanel() { state.field.changed = nullptr; }

void StatusPanel::showEvent(QShowEvent*) {
  // Appearing fixes the rows for this opening.
  state.appear(reading);
  refresh();
}

void StatusPanel::setReading(const StatusReading& next) {
  reading = next;
  refresh();
}

void StatusPanel::clockMoved() {
  // Only the standing text can change with the clock, so nothing else is redone each second.
  for (auto& [id, view] : rowViews) view->setSaid(text(view->reading().standing().said(timeline)));
}

void StatusPanel::setScheme(ColorScheme next) {
  scheme = next;
  quiet->setScheme(next);
  summaryCard->setScheme(next);
  spots->setScheme(next);
  for (auto& [id, card] : rowCards) card->setScheme(next);
  static_cast<StatusBarsView*>(quietBars)->setInk(Theme::muted(next));
  for (auto* l : quiet->findChildren<QLabel*>()) {
    setInk(l, l->objectName() == "quietTitle" ? Theme::ink(next) : Theme::muted(next));
  }
  // Relies on the object name given to the Back button in the constructor.
  quiet->findChild<CTA*>("back")->setScheme(next);
  indicators->setScheme(next);
  refresh();
}

void StatusPanel::setAccess(Motion::Access next) {
  access = next;
  quiet->setAccess(next);
  stepSpots();
}

void StatusPanel::setAttentive(bool next) {
  attentive = next;
  stepSpots();
}

// Index 0 is the quiet page added first in the constructor.
bool StatusPanel::showsQuiet() const { return pages->currentIndex() == 0; }

// Pairs each card with its index in the column and sorts by it, giving the ids top to bottom.
std::vector<std::string> StatusPanel::rowOrder() const {
  std::vector<std::pair<int, std::string>> placed;
  auto* stack = static_cast<QVBoxLayout*>(column->layout());
  for (const auto& [id, card] : rowCards) placed.emplace_back(stack->indexOf(card), id);
  std::ranges::sort(placed);
  std::vector<std::string> out;
  for (const auto& [index, id] : placed) out.push_back(id);
  return out;
}

const StatusRowView* StatusPanel::row(const std::string& id) const {
  const auto found = rowViews.find(id);
  return found == rowViews.end() ? nullptr : found->second;
}

void StatusPanel::refresh() {
  // A quiet reading shows the quiet view, rows or not.
  pages->setCurrentIndex(reading.quiet() ? 0 : 1);
  summary->set(reading, scheme);

  const std::vector<TunnelReading> rows = state.rows(reading);
  auto* stack = static_cast<QVBoxLayout*>(column->layout());
  std::set<std::string> present;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TunnelReading& r = rows[i];
    present.insert(r.id);
    // operator[] inserts a null pointer for a new id, which the branch below fills with a new card
    // and row view.
    CardView*& card = rowCards[r.id];
    if (!card) {
      card = new CardView(column, timeline);
      card->setScheme(scheme);
      auto* view = new StatusRowView(card);
      card->contentLayout()->addWidget(view);
      rowViews[r.id] = view;
    }
    rowViews[r.id]->set(r, text(r.standing().said(timeline)), scheme);
    // Summary first, then the rows in order; only moved cards move.
    const int want = int(i) + 1;
    if (stack->indexOf(card) != want) {
      stack->removeWidget(card);
      stack->insertWidget(want, card);
    }
  }
  // Cards whose id is missing from this reading are removed from both maps and deleted later,
  // outside any event they may still be in.
  for (auto it = rowCards.begin(); it != rowCards.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    rowViews.erase(it->first);
    it->second->deleteLater();
    it = rowCards.erase(it);
  }
  // Stepping after the rows settle gives the spots the current shares.
  stepSpots();
}

void StatusPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stepSpots();
}

bool StatusPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == summaryCard && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    // Maps the summary card into stage coordinates, strips its glow room, grows 6 points sideways,
    // 4 up and 8 down, then adds spread all round: a 272 × 120 inner card becomes a 284 × 132
    // field inside a 332 × 180 widget.
    spots->setGeometry(summaryCard->geometry()
                           .translated(column->pos())
                           .marginsRemoved(CardView::glowRoom.toMargins())
                           .adjusted(-6, -4, 6, 8)
                           .adjusted(-SpotsField::spread, -SpotsField::spread, SpotsField::spread, SpotsField::spread));
    // Lowered beneath its siblings so the column of cards paints over the spots.
    spots->lower();
    stepSpots();
  }
  return QWidget::eventFilter(watched, event);
}

void StatusPanel::stepSpots() {
  // Until the summary card has been placed, the field has no width, and no run starts with a zero
  // size.
  if (spots->fieldSize().width() <= 0) return;
  const auto shares = StatusPanelParts::spots(state.rows(reading));
  stepper.run(shares, spots->fieldSize().width(), spots->fieldSize().height(), attentive, access.reduceMotion);
  // Placed here as well because the stepper starts no new run for an unchanged key, while colours
  // or sizes may still have changed.
  placeField();
}

void StatusPanel::placeField() {
  // Spot i takes its colour from its slot, its diameter from its share of the field's width, and
  // its centre from the field's place i.
  const auto shares = StatusPanelParts::spots(state.rows(reading));
  const double w = spots->fieldSize().width(), h = spots->fieldSize().height();
  std::vector<DrawnSpot> drawn;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    drawn.push_back(
        {colour(shares[i].slot, scheme), StatusPanelParts::diameter(shares[i].share, w), state.field.place(i, w, h)});
  }
  spots->setSpots(drawn);
}
