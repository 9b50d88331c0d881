#include "settings-update/first_open.hpp"

#include <algorithm>
#include <cmath>

#include "controls/fitted_labels.hpp"
#include "controls/small_views.hpp"
#include "controls/symbols.hpp"
#include "settings-update/back_button.hpp"
#include "visual/ground_page.hpp"
#include "visual/card_view.hpp"
#include "visual/edge_layout.hpp"
#include "visual/fold.hpp"
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* words(const QString& text, const QFont& font, QWidget* parent) {
  return WrappedLabel::balanced(text, font, Qt::AlignHCenter, parent);
}

// The Settings note's runs, one line centred: words in the muted colour,
// then the gear and "Settings" in the accent, then the close.
struct SettingsNote {
  static inline const QString before = QStringLiteral("You can change these options in ");
  static inline const QString settings = QStringLiteral("Settings");
  static inline const QString after = QStringLiteral(" later.");

  static QFont strong() {
    QFont font = Theme::meta();
    font.setWeight(QFont::DemiBold);
    return font;
  }
  static double glyph() { return QFontMetricsF(Theme::meta()).height() * 0.9; }
  static double width() {
    const QFontMetricsF plain(Theme::meta());
    return plain.horizontalAdvance(before) + glyph() + plain.horizontalAdvance(QStringLiteral(" ")) +
           QFontMetricsF(strong()).horizontalAdvance(settings) + plain.horizontalAdvance(after);
  }
  static void paint(QPainter& painter, const QRectF& r, ColorScheme scheme) {
    const QFontMetricsF plain(Theme::meta());
    double x = r.center().x() - width() / 2;
    const double baseline = r.center().y() + (plain.ascent() - plain.descent()) / 2;
    painter.setFont(Theme::meta());
    painter.setPen(Theme::muted(scheme));
    painter.drawText(QPointF(x, baseline), before);
    x += plain.horizontalAdvance(before);
    Symbols::paint(painter, Symbols::gearshape, QPointF(x + glyph() / 2, r.center().y()), glyph(),
                   Symbols::Weight::regular, Theme::accent(scheme));
    x += glyph() + plain.horizontalAdvance(QStringLiteral(" "));
    painter.setFont(strong());
    painter.setPen(Theme::accent(scheme));
    painter.drawText(QPointF(x, baseline), settings);
    x += QFontMetricsF(strong()).horizontalAdvance(settings);
    painter.setFont(Theme::meta());
    painter.setPen(Theme::muted(scheme));
    painter.drawText(QPointF(x, baseline), after);
  }
};

// The passphrase screen's column in the plate's scroll area, which gives it
// no less than its least height: at its width that is the height it needs
// there, not the taller one its wrapped words ask at the narrowest width
// (which would leave a gap under the buttons and scroll a page that fits).
class InnerColumn : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override {
    QSize least = QWidget::minimumSizeHint();
    if (layout() && layout()->hasHeightForWidth() && width() > 0)
      least.setHeight(layout()->totalHeightForWidth(width()));
    return least;
  }
};

// What the passphrase plate holds: as tall as its content, up to the room
// the page leaves the plate, and then scrolled inside the plate. A hairline
// at its lower edge while more lies below.
class PlateScroll : public QScrollArea {
 public:
  explicit PlateScroll(QWidget* parent) : QScrollArea(parent), rule(new QWidget(this)) {
    setObjectName(QStringLiteral("passphraseScroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rule->setObjectName(QStringLiteral("passphraseFold"));
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);
    rule->setAutoFillBackground(true);
    rule->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRule(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeRule(); });
  }

  // At most `most` tall; none: as tall as the content.
  void setBound(std::optional<int> most) {
    if (most == bound) return;
    bound = most;
    updateGeometry();
  }
  std::optional<int> bounded() const { return bound; }
  // Holds `content`, and follows it as it grows and shrinks: a scroll area
  // takes no word of its content's size otherwise, and the plate would
  // keep the height it measured first.
  void hold(QWidget* content) {
    Scrolling::holdSeeThrough(this, content);
    content->installEventFilter(this);
  }
  int natural(int width) const {
    const QWidget* content = widget();
    if (!content) return 0;
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  }
  void setScheme(ColorScheme scheme) {
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, Theme::cardEdge(scheme));
    rule->setPalette(palette);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int whole = natural(width);
    return bound ? std::min(whole, *bound) : whole;
  }
  QSize sizeHint() const override {
    const int wide = widget() ? widget()->sizeHint().width() : 0;
    return QSize(wide, heightForWidth(width() > 0 ? width() : wide));
  }
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    placeRule();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  void placeRule() {
    const QScrollBar* bar = verticalScrollBar();
    rule->setGeometry(0, height() - 1, width(), 1);
    rule->setVisible(bar->value() < bar->maximum());
    rule->raise();
  }

  QWidget* rule;
  std::optional<int> bound;
};

}  // namespace

FirstOpen::FirstOpen(Keys& held, Defaults& defaults, std::function<void()> openSettings,
                     std::function<void(double)> wants, QWidget* parent, Motion::Timeline& timeline,
                     std::optional<PassphrasePasteboard> pasteboard, PassphraseLibrary library,
                     std::optional<Motion::Access> access)
    : QWidget(parent), turn_(timeline), openSettings_(std::move(openSettings)), wants_(std::move(wants)) {
  // The plates keep room for their shadows; the padding is counted from
  // the plates' own edges, and the column's height is the one `wants`
  // hears.
  const GroundPage::Parts page = GroundPage::scrolling(this, timeline, padding, contentWidth);
  ground_ = page.ground;
  scroll_ = page.scroll;
  indicators_ = page.indicators;
  column_ = page.column;
  stack_ = new TurnStack(column_, timeline);
  page.placing->addWidget(stack_);

  stack_->add(makeSetup(defaults, timeline), TurnStack::Edge::leading);
  stack_->add(makePassphrase(held, timeline, std::move(pasteboard), std::move(library), access),
              TurnStack::Edge::nudge);
  stack_->setShown(setup_, true, std::nullopt);
  connect(stack_, &TurnStack::heightChanged, this, [this] { tellHeight(); });
  scroll_->viewport()->installEventFilter(this);

  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setContext(Qt::WindowShortcut);
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, this, [this] { turn_.back(); });

  turn_.changed = [this](std::optional<double> ease) { follow(ease); };
  watching_ = body_->flow().watch([this](std::optional<double>) {
    turn_.setFocused(body_->flow().focused());
    const bool failing = body_->flow().failure().has_value();
    if (failing && !failed_) revealFailure();
    if (!failing) revealingFailure_ = false;
    failed_ = failing;
  });
  setScheme(PlatformAppearance::system());
  follow(std::nullopt);
}

FirstOpen::~FirstOpen() { turn_.changed = nullptr; }

QWidget* FirstOpen::makeSetup(Defaults& defaults, Motion::Timeline& timeline) {
  setup_ = new PlateView(nullptr, timeline);
  setup_->setObjectName("setupPage");
  setup_->setSpacing(spacing);
  setup_->setItemAlignment(Qt::AlignHCenter);
  auto* content = setup_->contentLayout();

  mark_ = new Mark(setup_);
  // Rows that are not cards get a card's glow room around them, so the
  // spacing is the same between every two rows' visible edges.
  setup_->addPlain(mark_, Qt::AlignHCenter);
  name_ = words(QStringLiteral("Bramblecot"), Theme::title(), setup_);
  setup_->addPlain(name_);
  tag_ = words(QStringLiteral("Network-aware Private VPN for macOS."), Theme::tag(), setup_);
  setup_->addPlain(tag_);

  auto* theme = new QWidget(setup_);
  auto* themeColumn = new QVBoxLayout(theme);
  const QMarginsF glow = CardView::glowRoom;
  // The tiles keep their glow room below; the heading gets it above.
  themeColumn->setContentsMargins(0, 6 + int(glow.top()), 0, 0);
  themeColumn->setSpacing(8);
  themeHeading_ = sectionHeading(QStringLiteral("THEME"), scheme_, theme);
  // The heading stands over the tiles' visible edge, as the cards' do.
  themeHeading_->setContentsMargins(int(glow.left()), 0, 0, 0);
  themeColumn->addWidget(themeHeading_, 0, Qt::AlignLeft);
  picker_ = new ThemePicker(defaults, ThemeChoices::desktopSymbol, theme, timeline);
  themeColumn->addWidget(picker_);
  content->addWidget(theme);
  promos_ = new PromotionalAlerts(defaults, setup_, timeline);
  auto* promosRoom = new QVBoxLayout();
  promosRoom->setContentsMargins(0, int(glow.top()), 0, 0);
  promosRoom->addWidget(promos_);
  content->addLayout(promosRoom);

  note_ = new BareButton([this](QPainter& painter, const QRectF& r) { SettingsNote::paint(painter, r, scheme_); },
                         setup_, timeline);
  note_->setObjectName("openSettings");
  note_->setAccessibleName(QStringLiteral("Open Settings"));
  note_->setAccessibleDescription(SettingsNote::before + SettingsNote::settings + SettingsNote::after);
  note_->setFixedHeight(int(QFontMetricsF(Theme::meta()).height() + 4));
  note_->setMinimumWidth(int(SettingsNote::width() + 4));
  note_->setCursor(Qt::PointingHandCursor);
  connect(note_, &QAbstractButton::clicked, this, [this] {
    if (openSettings_) openSettings_();
  });
  content->addSpacing(8);
  setup_->addPlain(note_, Qt::AlignHCenter);

  rule_ = new Rule(QStringLiteral("PASSPHRASE"), setup_);
  auto* ruled = new QVBoxLayout();
  ruled->setContentsMargins(int(glow.left()), 2, int(glow.right()), 2);
  ruled->addWidget(rule_);
  setup_->addPlain(ruled);

  auto* tiles = new QHBoxLayout();
  // Tiles keep a card's glow room, so their edges line up with the cards'.
  tiles->setContentsMargins(int(glow.left()), int(glow.top()), int(glow.right()), int(glow.bottom()));
  tiles->setSpacing(6);
  have_ = new TileButton(QStringLiteral("I have one"), Symbols::painter(Symbols::key, 22, Symbols::Weight::regular),
                         setup_, timeline);
  need_ = new TileButton(QStringLiteral("I need one"),
                         Symbols::painter(Symbols::sparkles, 22, Symbols::Weight::regular), setup_, timeline);
  need_->setFilled(true);
  have_->setAccessibleName(have_->text());
  need_->setAccessibleName(need_->text());
  connect(have_, &QAbstractButton::clicked, this, [this] { turn_.choose(PassphraseStep::entering); });
  connect(need_, &QAbstractButton::clicked, this, [this] { turn_.choose(PassphraseStep::issuing); });
  tiles->addWidget(have_, 1);
  tiles->addWidget(need_, 1);
  content->addLayout(tiles);
  return setup_;
}

QWidget* FirstOpen::makePassphrase(Keys& held, Motion::Timeline& timeline,
                                   std::optional<PassphrasePasteboard> pasteboard, PassphraseLibrary library,
                                   std::optional<Motion::Access> access) {
  passphrase_ = new PlateView(nullptr, timeline);
  passphrase_->setObjectName("passphrasePage");
  passphrase_->setSpacing(spacing);
  passphrase_->setItemAlignment(Qt::AlignLeft);
  auto* inner = new InnerColumn(passphrase_);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  back_ = ::backButton(
      QStringLiteral("Back to setup"), [this] { return scheme_; }, inner, timeline);
  connect(back_, &QAbstractButton::clicked, this, [this] { turn_.back(); });
  column->addWidget(back_, 0, Qt::AlignLeft);
  body_ = new PassphraseBody(
      {.keeper = &held,
       .device = QStringLiteral("this Mac"),
       .scanSays = QStringLiteral("Show this Mac\u2019s camera the code your iPhone or another Mac shows under "
                                  "\u201CAdd passphrase to another device\u201D."),
       .required = true,
       .opening = turn_.mode(),
       // The shell turns to the tunnels once an account is held.
       .close = [] {},
       .unkept = {}},
      inner, timeline, std::move(pasteboard), std::move(library), access);
  column->addWidget(body_);
  // Taller than the window leaves it, the plate keeps its place and its
  // content scrolls inside it.
  auto* within = new PlateScroll(passphrase_);
  within_ = within;
  inner_ = inner;
  within->hold(inner);
  withinIndicators_ = new Scrolling::Indicators(within, scheme_, {}, timeline);
  connect(within->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this, scrolled = false](int least, int most) mutable {
            // Opened on more than it shows, or grown past it: it says so a moment.
            if (most > least && !scrolled && isVisible()) withinIndicators_->flash();
            scrolled = most > least;
          });
  inner->installEventFilter(this);
  passphrase_->contentLayout()->addWidget(within);
  return passphrase_;
}

void FirstOpen::follow(std::optional<double> ease) {
  PassphraseFlow& flow = body_->flow();
  flow.setOpening(turn_.mode());
  flow.setActive(turn_.showing());
  flow.setShown(turn_.showing());
  if (flow.focused() != turn_.focused()) flow.setFocused(turn_.focused());
  stack_->setLaid(passphrase_, turn_.laid());
  stack_->setShown(passphrase_, turn_.showing(), ease);
  stack_->setShown(setup_, !turn_.showing(), ease);
  escape_->setEnabled(turn_.showing());
}

void FirstOpen::revealFailure() {
  // The failure line pushes the buttons down, on a page that may be longer
  // than the window: once laid, the line and the buttons under it are
  // scrolled into view inside the plate, which stays where it stands, so
  // "Add" is not left under the plate's lower edge. The line may still
  // settle after that; while it shows, each new layout brings it in again.
  revealingFailure_ = true;
  QTimer::singleShot(0, this, [this] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    tellHeight();
  });
}

void FirstOpen::placeFailure() {
  QWidget* line = body_->failure();
  QWidget* buttons = body_->enteringButtons();
  if (!line->isVisible() || !roomInside_) return;
  auto* within = static_cast<PlateScroll*>(within_);
  const int content = inner_->height();
  const int top = line->mapTo(inner_, QPoint(0, 0)).y() - spacing;
  const int bottom = std::min(content, (buttons->isVisible() ? buttons->mapTo(inner_, QPoint(0, buttons->height())).y()
                                                             : line->mapTo(inner_, QPoint(0, line->height())).y()) +
                                           spacing);
  const std::vector<Fold::Span> items = Scrolling::items(inner_);
  QScrollBar* bar = within->verticalScrollBar();
  const int room = *roomInside_;
  // As little scrolled as shows the line and the buttons whole, the view's
  // top edge between items, its lower one stopped short where it must
  // (the plate then a little shorter, its top where it stood).
  int to = bar->value();
  if (const std::optional<double> at = Fold::showing(items, {double(top), double(bottom)}, room, content)) {
    to = int(std::lround(*at));
  } else {
    to = int(std::lround(
        Fold::scrollTo(items, {double(top), double(bottom)}, bar->value(), room, 0, std::max(0, content - room))));
  }
  if (to == bar->value() && !Fold::cuts(items, to + within->viewport()->height(), Fold::Edges::bottom)) return;
  // The view's height for that offset first, so the offset lies within its reach.
  boundPlate(to);
  bar->setValue(to);
}

int FirstOpen::passphraseNatural(int width) const {
  auto* within = static_cast<const PlateScroll*>(within_);
  const int inside = within->width() > 0 ? within->width() : width;
  return passphrase_->heightForWidth(width) - within->heightForWidth(inside) + within->natural(inside);
}

void FirstOpen::boundPlate(std::optional<int> at) {
  if (bounding_) return;
  const QScopedValueRollback<bool> busy(bounding_, true);
  auto* within = static_cast<PlateScroll*>(within_);
  const int view = scroll_->viewport()->height();
  const int width = stack_->width();
  if (view <= 0 || width <= 0 || !within->isVisible()) return;
  // The scroll area at the width the plate gives it, and measured as its
  // content stands now.
  remeasurePlate();
  // The plate's widget reaches past its own edges by its shadow's room;
  // its own edges keep the page's room inside the view.
  const QMarginsF room = PlateView::shadowRoom;
  const QMarginsF around = GroundPage::around(padding);
  const double plate = view - around.top() - around.bottom() + room.top() + room.bottom();
  const int chrome = passphrase_->heightForWidth(width) - within->heightForWidth(within->width());
  const int most = int(std::floor(plate)) - chrome;
  const int whole = within->natural(within->width());
  roomInside_ = whole <= most ? std::nullopt : std::optional<int>(std::max(most, 0));
  const auto bound = [&](std::optional<int> to) {
    if (to == within->bounded()) return;
    within->setBound(to);
    remeasurePlate();
  };
  if (whole <= most) return bound(std::nullopt);
  // The view's lower edge falls between items, its parts laid at the
  // width they will be drawn at.
  Scrolling::layOutNow(inner_);
  // From the offset the view stands at (or is about to), down at most to
  // the content's end.
  const int from = at.value_or(within->verticalScrollBar()->value());
  const double fall = Fold::fall(Scrolling::items(inner_), from, std::max(std::min(most, whole - from), 0));
  bound(std::max(0, int(std::floor(fall))));
}

void FirstOpen::remeasurePlate() {
  // The layouts between the plate's scroll area and the pages keep the
  // heights they measured: dropped, they measure again.
  within_->updateGeometry();
  for (QWidget* each = within_->parentWidget(); each && each != stack_; each = each->parentWidget()) {
    if (each->layout()) each->layout()->invalidate();
    each->updateGeometry();
  }
  passphrase_->layout()->activate();
}

void FirstOpen::tellHeight() {
  boundPlate();
  if (revealingFailure_) placeFailure();
  // The plate's own height, without its shadow's room, with the page's
  // room around it: with nothing scrolled inside the plate, the height the
  // window would need to show it whole.
  const QMarginsF room = PlateView::shadowRoom;
  const QMarginsF around = GroundPage::around(padding);
  const int laid = stack_->contentHeight();
  const int width = stack_->width() > 0 ? stack_->width() : stack_->sizeHint().width();
  const int whole = turn_.laid() ? std::max(laid, passphraseNatural(width)) : laid;
  const auto fromPlate = [&](int plate) { return plate - room.top() - room.bottom() + around.top() + around.bottom(); };
  // Fitted to what stands, the content does not scroll for the fringe.
  column_->setMinimumHeight(int(fromPlate(laid)));
  const double height = fromPlate(whole);
  if (height == wanted_) return;
  wanted_ = height;
  if (wants_) wants_(height);
}

bool FirstOpen::eventFilter(QObject* watched, QEvent* event) {
  // The passphrase screen grows and shrinks (a failure line, another
  // step); the window and the plate's room follow once it is laid.
  if (watched == inner_ && event->type() == QEvent::LayoutRequest)
    QTimer::singleShot(0, this, [this] { tellHeight(); });
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
    QTimer::singleShot(0, this, [this] { boundPlate(); });
  return QWidget::eventFilter(watched, event);
}

void FirstOpen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!appeared_) {
    appeared_ = true;
    // The passphrase page is present from the start, though hidden: its
    // screen takes its opening step now.
    body_->flow().appear();
  }
  tellHeight();
}

void FirstOpen::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  indicators_->setScheme(scheme);
  ground_->setScheme(scheme);
  setup_->setScheme(scheme);
  passphrase_->setScheme(scheme);
  static_cast<PlateScroll*>(within_)->setScheme(scheme);
  withinIndicators_->setScheme(scheme);
  mark_->setScheme(scheme);
  recolour(name_, Theme::ink(scheme));
  recolour(tag_, Theme::muted(scheme));
  recolourHeading(themeHeading_, scheme);
  picker_->setScheme(scheme);
  promos_->setScheme(scheme);
  rule_->setScheme(scheme);
  have_->setScheme(scheme);
  need_->setScheme(scheme);
  body_->setScheme(scheme);
  note_->update();
  back_->update();
}

void FirstOpen::changeEvent(QEvent* event) {
  // The app wears its theme through the palette; the page's own drawing
  // follows it.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    const ColorScheme now = PlatformAppearance::system();
    if (now != scheme_) setScheme(now);
  }
  QWidget::changeEvent(event);
}
