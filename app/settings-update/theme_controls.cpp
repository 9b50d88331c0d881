/*
 * Widgets that show and change the "theme" and "promotionalAlerts" settings in Defaults. Each
 * control writes the setting (through chooseTheme or setBoolean) and watches the key, so a change
 * from any source reaches every control through its follow method. Tiles, the cycle button and the
 * switch hold no choice of their own: their look always comes from the stored value. chooseTheme
 * holds an EasedWrite guard around the write, so followers told during it read
 * EasedWrite::active() as true and animate.
 */
#include "settings-update/theme_controls.hpp"

#include "controls/symbols.hpp"
#include "visual/card_view.hpp"
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The length is passed explicitly, so the view need not end in a null character.
QString qtext(std::string_view words) { return QString::fromUtf8(words.data(), qsizetype(words.size())); }

}  // namespace

void recolour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// Plain text format stops the words from being read as rich text; colouring goes through
// recolourHeading so that setScheme can apply the same rule later.
QLabel* sectionHeading(const QString& words, ColorScheme scheme, QWidget* parent) {
  auto* heading = new QLabel(words, parent);
  Scrolling::markHeading(heading);
  heading->setTextFormat(Qt::PlainText);
  QFont font = Theme::meta();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  heading->setFont(font);
  recolourHeading(heading, scheme);
  return heading;
}

void recolourHeading(QLabel* heading, ColorScheme scheme) { recolour(heading, Theme::muted(scheme)); }

// The guard must exist before setText and last past it, so watchers told during the write see it
// as eased. For example, shown dark, target system, desktop dark: nothing visibly changes, so the
// write is not eased.
void chooseTheme(Defaults& defaults, ThemeChoice choice, ColorScheme shown) {
  const bool appearsDark = PlatformAppearance::system() == ColorScheme::dark;
  ThemeChoices::EasedWrite eased(ThemeChoices::eases(choice, shown == ColorScheme::dark, appearsDark));
  defaults.setText(ThemeChoices::key, std::string(ThemeChoices::raw(choice)));
}

// ---- ThemeTile ---------------------------------------------------------------

ThemeTile::ThemeTile(ThemeChoice choice, QString deviceSymbol, QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent),
      choice_(choice),
      symbol_(qtext(ThemeChoices::symbol(choice, deviceSymbol.toStdString()))),
      timeline_(timeline),
      frames_(this, [this] { return fill_.running(timeline_.now()); }) {
  setText(qtext(ThemeChoices::title(choice)));
  setAccessibleName(text());
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Blocking signals keeps setChecked from emitting toggled, so the tile cannot look like a user
// click. Without `eased` the tween gets no curve, and kick restarts the frame clock, which runs
// while fill_ is running.
void ThemeTile::setSelected(bool selected, bool eased) {
  selected_ = selected;
  {
    // Checked is how accessibility reads the selected tile; only the stored
    // value sets it.
    QSignalBlocker quiet(this);
    setChecked(selected);
  }
  fill_.set(selected ? 1 : 0, timeline_.now(),
            eased ? std::optional<Motion::Curve>(Motion::Curve::easeOut(ease)) : std::nullopt);
  frames_.kick();
  update();
}

void ThemeTile::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

// With a note height of 16, the height is 14 + 20 + 5 + 16 + 14 = 69; the width is the title's
// advance plus 24.
QSize ThemeTile::sizeHint() const {
  const QFontMetricsF note(Theme::cardNote());
  // 14 above and below, a 17-point symbol, 5 between, the title.
  return QSize(int(std::ceil(note.horizontalAdvance(text()) + 24)), int(std::ceil(14 + 20 + 5 + note.height() + 14)));
}

// level blends card into accent. The edge's alpha scales by 1 − level, so a fully filled tile
// draws no stroke. The stroke is inset half a pixel so the 1-pixel line falls inside the shape.
void ThemeTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double level = this->level();
  const QRectF box = QRectF(rect());
  const QPainterPath shape = continuousRoundedRect(box, corner);
  painter.fillPath(shape, mixColour(Theme::card(scheme_), Theme::accent(scheme_), level));
  QColor edge = Theme::cardEdge(scheme_);
  edge.setAlphaF(edge.alphaF() * float(1 - level));
  if (edge.alphaF() > 0) {
    painter.strokePath(continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5), QPen(edge, 1));
  }
  const QColor ink = mixColour(Theme::ink(scheme_), Theme::accentInk(scheme_), level);
  const QFontMetricsF note(Theme::cardNote());
  // The symbol's 20-point band, the 5 gap and the title form one block centred vertically; the
  // symbol sits at the band's middle (top + 10) and the title starts at top + 25.
  const double height = 20 + 5 + note.height();
  const double top = box.top() + (box.height() - height) / 2;
  Symbols::paint(painter, symbol_, QPointF(box.center().x(), top + 10), 17, Symbols::Weight::regular, ink);
  painter.setFont(Theme::cardNote());
  painter.setPen(ink);
  painter.drawText(QRectF(box.left(), top + 25, box.width(), note.height()), Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- ThemePicker -------------------------------------------------------------

ThemePicker::ThemePicker(Defaults& defaults, QString deviceSymbol, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), defaults_(defaults) {
  auto* row = new QHBoxLayout(this);
  // The tiles keep the room a card keeps for its glow, so their edges line
  // up with the cards' above and below.
  const QMarginsF glow = CardView::glowRoom;
  row->setContentsMargins(int(glow.left()), int(glow.top()), int(glow.right()), int(glow.bottom()));
  row->setSpacing(6);
  for (std::size_t i = 0; i < ThemeChoices::all.size(); ++i) {
    const ThemeChoice choice = ThemeChoices::all[i];
    auto* tile = new ThemeTile(choice, deviceSymbol, this, timeline);
    // choice is captured by value; scheme_ is read at click time and stands for what the picker
    // shows now.
    connect(tile, &QAbstractButton::clicked, this, [this, choice] { chooseTheme(defaults_, choice, scheme_); });
    row->addWidget(tile, 1);
    tiles_[i] = tile;
  }
  // Only writes made under an EasedWrite animate. The first follow syncs the tiles to the stored
  // value without easing.
  watch_ = defaults_.watch(ThemeChoices::key, [this] { follow(ThemeChoices::EasedWrite::active()); });
  follow(false);
}

void ThemePicker::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  for (auto* tile : tiles_) tile->setScheme(scheme);
}

// Returns nullptr only if no tile has the choice; the constructor builds one tile per entry of
// ThemeChoices::all.
ThemeTile* ThemePicker::tile(ThemeChoice choice) const {
  for (auto* tile : tiles_)
    if (tile->choice() == choice) return tile;
  return nullptr;
}

void ThemePicker::follow(bool eased) {
  // read turns an absent or unknown value into system, so exactly one tile ends up selected.
  const ThemeChoice stored = ThemeChoices::read(defaults_.text(ThemeChoices::key));
  for (auto* tile : tiles_) tile->setSelected(tile->choice() == stored, eased);
}

// ---- ThemeCycleButton --------------------------------------------------------------

ThemeCycleButton::ThemeCycleButton(Defaults& defaults, QString deviceSymbol, QWidget* parent,
                                   Motion::Timeline& timeline)
    : BareButton(
          [this](QPainter& painter, const QRectF& r) {
            // Paints a disc of PlatformTouch::disc centred in r, with a ring at 70% of the
            // accent's alpha inset half a pixel. symbol() reads the stored value on each paint.
            const double disc = PlatformTouch::disc;
            const QRectF circle(r.center().x() - disc / 2, r.center().y() - disc / 2, disc, disc);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::card(scheme_));
            painter.drawEllipse(circle);
            QColor ring = Theme::accent(scheme_);
            ring.setAlphaF(ring.alphaF() * 0.7f);
            painter.setPen(QPen(ring, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            Symbols::paint(painter, symbol(), circle.center(), PlatformTouch::glyph, Symbols::Weight::regular,
                           Theme::accent(scheme_));
          },
          parent, timeline),
      defaults_(defaults),
      device_(std::move(deviceSymbol)) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this,
          [this] { chooseTheme(defaults_, ThemeChoices::next(stored()), scheme_); });
  watch_ = defaults_.watch(ThemeChoices::key, [this] { follow(); });
  follow();
}

ThemeChoice ThemeCycleButton::stored() const { return ThemeChoices::read(defaults_.text(ThemeChoices::key)); }

QString ThemeCycleButton::symbol() const { return qtext(ThemeChoices::symbol(stored(), device_.toStdString())); }

QSize ThemeCycleButton::sizeHint() const { return QSize(int(PlatformTouch::disc), int(PlatformTouch::disc)); }

void ThemeCycleButton::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

// Only points inside the disc count. With a disc of 34, r is 17; the widget's corner (0,0) gives d
// = (−17, −17), and 578 > 289, so it misses.
bool ThemeCycleButton::hitButton(const QPoint& pos) const {
  const QPointF d = QPointF(pos) - QRectF(rect()).center();
  const double r = PlatformTouch::disc / 2;
  return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void ThemeCycleButton::follow() {
  const ThemeChoice now = stored();
  // The name gives the current choice and the description the one a click moves to; both are
  // refreshed on every write.
  setAccessibleName(QStringLiteral("Theme: ") + qtext(ThemeChoices::title(now)));
  setAccessibleDescription(QStringLiteral("Switches to ") + qtext(ThemeChoices::title(ThemeChoices::next(now))));
  update();
}

// ---- PromotionalAlerts -------------------------------------------------------

PromotionalAlerts::PromotionalAlerts(Defaults& defaults, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), defaults_(defaults) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The card keeps glow room above its visible edge, so subtracting that room leaves a visible
  // 8-point gap below the heading; the heading is indented by the left glow room to line up with
  // the card's edge.
  column->setSpacing(int(8 - CardView::glowRoom.top()));
  heading_ = sectionHeading(QStringLiteral("NOTIFICATIONS"), ColorScheme::light, this);
  heading_->setContentsMargins(int(CardView::glowRoom.left()), 0, 0, 0);
  column->addWidget(heading_);
  card_ = new CardView(this, timeline);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* words = new QVBoxLayout();
  words->setSpacing(2);
  title_ = new QLabel(QStringLiteral("Promotional Alerts"), card_);
  title_->setFont(Theme::cardTitle());
  note_ = new QLabel(QStringLiteral("Offers and news about Bramblecot."), card_);
  note_->setFont(Theme::cardNote());
  note_->setWordWrap(true);
  words->addWidget(title_);
  words->addWidget(note_);
  row->addLayout(words, 1);
  row->addSpacing(8);
  // The switch starts off and only writes the setting. The watch below then calls follow(true),
  // which moves the switch with easing and lights the card.
  switch_ = new SwitchToggle(
      false, [this](bool on) { defaults_.setBoolean(ThemeChoices::promotionalAlertsKey, on); }, card_, timeline);
  switch_->setAccessibleName(title_->text());
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  card_->contentLayout()->addLayout(row);
  column->addWidget(card_);
  // Sets the light colours until a host calls setScheme.
  setScheme(ColorScheme::light);
  watch_ = defaults_.watch(ThemeChoices::promotionalAlertsKey, [this] { follow(true); });
  follow(false);
}

void PromotionalAlerts::setScheme(ColorScheme scheme) {
  recolourHeading(heading_, scheme);
  recolour(title_, Theme::ink(scheme));
  recolour(note_, Theme::muted(scheme));
  card_->setScheme(scheme);
  switch_->setScheme(scheme);
}

void PromotionalAlerts::follow(bool eased) {
  // An absent setting reads as off.
  const bool on = defaults_.boolean(ThemeChoices::promotionalAlertsKey).value_or(false);
  switch_->setOn(on, eased);
  CardLook look;
  look.lit = on;
  card_->setLook(look);
}
