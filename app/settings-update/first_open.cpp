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
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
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
  connect(stack_, &TurnStack::turned, this, [this] {
    setup_->settleFold();
    passphrase_->settleFold();
  });
  scroll_->viewport()->installEventFilter(this);
  setup_->contentWidget()->installEventFilter(this);
  passphrase_->contentWidget()->installEventFilter(this);

  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setContext(Qt::WindowShortcut);
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, this, [this] { turn_.back(); });

  turn_.changed = [this](std::optional<double> ease) { follow(ease); };
  watching_ = body_->flow().watch([this](std::optional<double>) { turn_.setFocused(body_->flow().focused()); });
  setScheme(PlatformAppearance::system());
  follow(std::nullopt);
}

FirstOpen::~FirstOpen() { turn_.changed = nullptr; }

QWidget* FirstOpen::makeSetup(Defaults& defaults, Motion::Timeline& timeline) {
  setup_ = new PlateView(nullptr, timeline);
  setup_->setObjectName("setupPage");
  // Taller than the window leaves it, the plate keeps its frame and its
  // content scrolls inside it.
  setup_->scrollInside();
  setup_->scroller()->setObjectName(QStringLiteral("setupScroll"));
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

  // The rule and the two tiles the page is for: its footer, in sight
  // however short the window.
  auto* footer = new QWidget(setup_);
  auto* footing = new QVBoxLayout(footer);
  footing->setContentsMargins(0, 0, 0, 0);
  footing->setSpacing(0);
  rule_ = new Rule(QStringLiteral("PASSPHRASE"), footer);
  Scrolling::markHeading(rule_);
  auto* ruled = new QVBoxLayout();
  ruled->setContentsMargins(int(glow.left()), 2, int(glow.right()), 2 + int(glow.bottom()));
  ruled->addWidget(rule_);
  footing->addLayout(ruled);

  auto* tiles = new QHBoxLayout();
  // Tiles keep a card's glow room, so their edges line up with the cards'.
  tiles->setContentsMargins(int(glow.left()), int(glow.top()) + setup_->contentLayout()->spacing(), int(glow.right()),
                            int(glow.bottom()));
  tiles->setSpacing(6);
  have_ = new TileButton(QStringLiteral("I have one"), Symbols::painter(Symbols::key, 22, Symbols::Weight::regular),
                         footer, timeline);
  need_ = new TileButton(QStringLiteral("I need one"),
                         Symbols::painter(Symbols::sparkles, 22, Symbols::Weight::regular), footer, timeline);
  need_->setFilled(true);
  have_->setAccessibleName(have_->text());
  need_->setAccessibleName(need_->text());
  Scrolling::markMainAction(have_);
  Scrolling::markMainAction(need_);
  connect(have_, &QAbstractButton::clicked, this, [this] { turn_.choose(PassphraseStep::entering); });
  connect(need_, &QAbstractButton::clicked, this, [this] { turn_.choose(PassphraseStep::issuing); });
  tiles->addWidget(have_, 1);
  tiles->addWidget(need_, 1);
  footing->addLayout(tiles);
  setup_->setFooter(footer);
  return setup_;
}

QWidget* FirstOpen::makePassphrase(Keys& held, Motion::Timeline& timeline,
                                   std::optional<PassphrasePasteboard> pasteboard, PassphraseLibrary library,
                                   std::optional<Motion::Access> access) {
  passphrase_ = new PlateView(nullptr, timeline);
  passphrase_->setObjectName("passphrasePage");
  passphrase_->setSpacing(spacing);
  passphrase_->setItemAlignment(Qt::AlignLeft);
  passphrase_->scrollInside();
  passphrase_->scroller()->setObjectName(QStringLiteral("passphraseScroll"));
  auto* inner = new QWidget(passphrase_);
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
  passphrase_->contentLayout()->addWidget(inner);
  // The step's buttons stay in sight under the screen, however long it is,
  // and with them the failure line that answers their press.
  passphrase_->setFooter(body_->actions(), spacing);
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
  // Each turn to the passphrase page opens it at its start, not where it
  // was left scrolled.
  if (turn_.showing() && !turnedIn_) passphrase_->scrollToStart();
  turnedIn_ = turn_.showing();
}

void FirstOpen::roomPlates() {
  const int view = scroll_->viewport()->height();
  if (view <= 0) return;
  for (PlateView* each : {setup_, passphrase_}) each->setRoom(GroundPage::plateRoom(view, padding));
}

void FirstOpen::tellHeight() {
  roomPlates();
  // The plate's own height, without its shadow's room, with the page's
  // room around it: with nothing scrolled inside the plate, the height the
  // window would need to show it whole.
  const QMarginsF room = PlateView::shadowRoom;
  const QMarginsF around = GroundPage::around(padding);
  const int laid = stack_->contentHeight();
  const int width = stack_->width() > 0 ? stack_->width() : stack_->sizeHint().width();
  const int whole = std::max({laid, stack_->shown(setup_) ? setup_->naturalHeight(width) : 0,
                              turn_.laid() ? passphrase_->naturalHeight(width) : 0});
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
  if ((watched == setup_->contentWidget() || watched == passphrase_->contentWidget()) &&
      event->type() == QEvent::LayoutRequest)
    QTimer::singleShot(0, this, [this] { tellHeight(); });
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
    QTimer::singleShot(0, this, [this] { roomPlates(); });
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
