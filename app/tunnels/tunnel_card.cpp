#include "tunnels/tunnel_card.hpp"
#include "visual/rest.hpp"

#include <QCursor>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "controls/fitted_labels.hpp"
#include "controls/symbols.hpp"
#include "visual/bare_button.hpp"
#include "visual/platform.hpp"

// ---- Concealed -------------------------------------------------------------

namespace {

constexpr const char* concealedKey = "bramblecotConcealed";

// While concealed: invisible, without children, so screen readers skip the
// part though it stays laid out (and animates) in the window.
class ConcealableAccessible : public QAccessibleWidget {
 public:
  explicit ConcealableAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  bool concealed() const { return object()->property(concealedKey).toBool(); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (concealed()) s.invisible = true;
    return s;
  }
  int childCount() const override { return concealed() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return concealed() ? nullptr : QAccessibleWidget::child(index);
  }
};

QAccessibleInterface* concealableFactory(const QString&, QObject* object) {
  if (object && object->isWidgetType() && object->property(concealedKey).isValid())
    return new ConcealableAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

namespace Concealed {

void allow(QWidget* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(concealableFactory);
    return true;
  }();
  (void)installed;
  if (!widget->property(concealedKey).isValid()) widget->setProperty(concealedKey, false);
}

void set(QWidget* widget, bool concealed) {
  allow(widget);
  widget->setProperty(concealedKey, concealed);
  // A state change travels as the event that says which states changed:
  // the accessibility bridge reads that from every StateChanged event.
  QAccessible::State changed;
  changed.invisible = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace Concealed

// ---- small parts -------------------------------------------------------------

namespace {

void inked(QLabel* label, const QColor& colour) {
  // Set again on every status: a palette change re-resolves the label's
  // whole palette, which with hundreds of cards costs more than the rest.
  const QPalette& now = label->palette();
  const auto holds = [&](QPalette::ColorRole role) {
    return now.isBrushSet(QPalette::Active, role) && now.color(role) == colour;
  };
  if (holds(QPalette::WindowText) && holds(QPalette::Text)) return;
  QPalette palette = now;
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  label->setPalette(palette);
}

// Said again on every status: each change is announced to assistive
// technology, so only a change is made.
void named(QWidget* widget, const QString& name) {
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

// Everything shown here comes from the daemon or the user: never markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, bool wraps = false) {
  auto* label = new QLabel(parent);
  // On the header's button the inherited role would be the button text.
  label->setForegroundRole(QPalette::WindowText);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setText(text);
  label->setWordWrap(wraps);
  return label;
}

QFont tracked(QFont font) {
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  return font;
}

QFont systemFont(double size, QFont::Weight weight) {
  QFont font = Theme::sized(Theme::cardNote(), size);
  font.setWeight(weight);
  return font;
}

QString upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

// One symbol of the seam at a size, in a colour.
class CardSymbol : public QWidget {
 public:
  CardSymbol(QString name, double size, QWidget* parent) : QWidget(parent), name(std::move(name)), size(size) {
    setFixedSize(int(std::ceil(size)) + 2, int(std::ceil(size)) + 2);
  }
  void setColour(const QColor& next) {
    colour = next;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, name, QRectF(rect()).center(), size, Symbols::Weight::semibold, colour);
  }

 private:
  QString name;
  double size;
  QColor colour;
};

// A badge: its word on an accent capsule, or its symbol; read as `says`.
class Badge : public QWidget {
 public:
  Badge(const CardBadge& badge, ColorScheme scheme, QWidget* parent) : QWidget(parent), badge(badge), scheme(scheme) {
    setAccessibleName(QString::fromStdString(badge.says));
    setToolTip(QString::fromStdString(badge.says));
    if (badge.word) {
      const QFontMetricsF metrics(font());
      setFixedSize(int(std::ceil(metrics.horizontalAdvance(word()) + 14)), int(std::ceil(metrics.height() + 4)));
    } else {
      setFixedSize(17, 17);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::accent(scheme);
    if (!badge.word) {
      Symbols::paint(painter, QString::fromStdString(badge.symbol), QRectF(rect()).center(), 13.5,
                     Symbols::Weight::semibold, accent);
      return;
    }
    QPainterPath capsule;
    const QRectF r(rect());
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.fillPath(capsule, faded(accent, 0.16));
    painter.setFont(font());
    painter.setPen(accent);
    painter.drawText(r, Qt::AlignCenter, word());
  }

 private:
  static QColor faded(QColor colour, double factor) {
    colour.setAlphaF(colour.alphaF() * factor);
    return colour;
  }
  QFont font() const { return systemFont(11, QFont::Bold); }
  QString word() const { return QString::fromStdString(*badge.word); }
  CardBadge badge;
  ColorScheme scheme;
};

// The card's controls take focus from Tab only: a click leaves it on the
// pane's content, whose key map acts on the pick, and leaves no ring.
void tabOnly(QWidget* control) { control->setFocusPolicy(Qt::TabFocus); }

// The header's click target: draws nothing, its labels lie on it.
class TapTarget : public QAbstractButton {
 public:
  explicit TapTarget(QWidget* parent) : QAbstractButton(parent) {
    tabOnly(this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }
};

// Lies over the disabled switch and still asks to turn the tunnel on, so
// the pane answers with its refusal.
class Catcher : public QWidget {
 public:
  Catcher(std::function<void()> act, QWidget* parent) : QWidget(parent), act(std::move(act)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  std::function<void()> act;

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (rect().contains(event->position().toPoint()) && act) act();
  }
};

// A plain text button in the accent colour (the details' "Edit…" and
// remove buttons).
QPushButton* linkButton(const QString& text, ColorScheme scheme, std::function<void()> act, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  tabOnly(button);
  button->setFlat(true);
  button->setFont(Theme::cardNote());
  button->setCursor(Qt::PointingHandCursor);
  const QColor accent = Theme::accent(scheme);
  button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; background: transparent; }")
                            .arg(accent.name(QColor::HexArgb)));
  QObject::connect(button, &QPushButton::clicked, button, [act = std::move(act)] {
    if (act) act();
  });
  return button;
}

class CardDivider : public QWidget {
 public:
  CardDivider(ColorScheme scheme, QWidget* parent) : QWidget(parent), scheme(scheme) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::cardEdge(scheme)); }

 private:
  ColorScheme scheme;
};

}  // namespace

// ---- CardDetails -------------------------------------------------------------

CardDetails::CardDetails(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), inner(new QWidget(this)), frames(this, [this] {
        step();
        return reveal.running(this->timeline.now());
      }) {
  Concealed::allow(this);
  Concealed::set(this, true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  inner->hide();
}

double CardDetails::opacity() const { return picture.isNull() ? (open ? 1.0 : 0.0) : drawnOpacity; }

int CardDetails::fullHeight(int width) const {
  if (!inner->layout()) return 0;
  return inner->layout()->hasHeightForWidth() ? inner->layout()->totalHeightForWidth(width)
                                              : inner->layout()->totalSizeHint().height();
}

int CardDetails::heightForWidth(int width) const {
  // Closed, the content is not measured: laying out its wrapped lines for
  // every closed card of a long list is most of each layout pass.
  const double shown = std::clamp(level(), 0.0, 1.0);
  return shown == 0 ? 0 : int(std::round(shown * fullHeight(width)));
}

QSize CardDetails::sizeHint() const {
  const QSize full = inner->layout() ? inner->layout()->totalSizeHint() : QSize();
  return QSize(full.width(), heightForWidth(width() > 0 ? width() : full.width()));
}

void CardDetails::setOpen(bool next, bool animated) {
  if (next == open) return;
  open = next;
  Concealed::set(this, !open);
  if (open) inner->show();
  reveal.set(open ? 1 : 0, timeline.now(), animated ? std::optional(Motion::Curve::easeOut(ease)) : std::nullopt);
  step();
  frames.kick();
  settled = animated ? Rest::after(timeline, ease, this, [this] { step(); }) : nullptr;
}

void CardDetails::refit() {
  // Made anew while the box eases: the picture drawn of it goes with it.
  if (!picture.isNull()) {
    picture = QPixmap();
    takePicture();
  }
  placeContent();
  setMaximumHeight(heightForWidth(width()));
  updateGeometry();
}

void CardDetails::placeContent() {
  const int tall = std::max(fullHeight(width()), height());
  // While the box shows its picture, the content lies just under the box,
  // where the box clips all of it: still shown, to the keyboard and to
  // assistive technology, but drawn by no one.
  inner->setGeometry(0, picture.isNull() ? 0 : height(), width(), tall);
}

void CardDetails::takePicture() {
  // Only a content on screen is drawn as it stands; one that is not is not
  // seen either.
  if (!inner->isVisible() || width() <= 0) return;
  inner->setGeometry(0, 0, width(), std::max(fullHeight(width()), height()));
  if (inner->layout()) inner->layout()->activate();
  const qreal scale = devicePixelRatioF();
  QPixmap drawn(inner->size() * scale);
  drawn.setDevicePixelRatio(scale);
  drawn.fill(Qt::transparent);
  inner->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
  picture = std::move(drawn);
}

void CardDetails::step() {
  const double now = std::clamp(level(), 0.0, 1.0);
  // While the box eases it fades: it draws a picture of its content at the
  // fade's level, taken as the easing starts, and the content itself is out
  // of sight. A graphics effect would draw the content into a picture of
  // its own on every frame, and each such drawing first walks every widget
  // of the window (with a long list, every card), and it shifts the box in
  // grabs.
  const bool easing = reveal.running(timeline.now());
  const bool pictured = !picture.isNull();
  if (easing && !pictured) takePicture();
  if (!easing && pictured) picture = QPixmap();
  if (easing || pictured) {
    drawnOpacity = now;
    update();
  }
  // Once closed, the content leaves the focus chain too.
  if (!open && !easing) inner->hide();
  if (pictured != !picture.isNull()) placeContent();
  setMaximumHeight(heightForWidth(width()));
  updateGeometry();
}

void CardDetails::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
  if (event->size().width() != event->oldSize().width()) setMaximumHeight(heightForWidth(width()));
}

void CardDetails::paintEvent(QPaintEvent*) {
  if (picture.isNull()) return;
  QPainter painter(this);
  painter.setOpacity(drawnOpacity);
  painter.drawPixmap(0, 0, picture);
}

// ---- TunnelCard --------------------------------------------------------------

TunnelCard::TunnelCard(Tunnel::CardValues values, CardActions acts, QWidget* parent, Motion::Timeline& timeline,
                       ColorScheme look)
    : CardView(parent, timeline), timeline(timeline), shown(std::move(values)), actions(std::move(acts)), scheme(look) {
  setAttribute(Qt::WA_Hover);
  CardView::setScheme(scheme);
  auto* column = contentLayout();
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  target = new TapTarget(header);
  auto* targetRow = new QHBoxLayout(target);
  targetRow->setContentsMargins(0, 0, 0, 0);
  targetRow->setSpacing(0);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  warningSign = new CardSymbol(Symbols::warning, 13, target);
  flag = plainLabel({}, systemFont(22, QFont::Normal), target);
  Concealed::set(flag, true);
  // A long title gives way before the switch does, onto more lines, a word
  // too long for a line ending in "…" as the panel's name does; the second
  // line keeps to one, ending in "…".
  auto* wrapped = new WrappedLabel(target);
  wrapped->setShortensLongWords(true);
  title = wrapped;
  title->setForegroundRole(QPalette::WindowText);
  title->setFont(Theme::cardTitle());
  second = new OneLineLabel(target);
  second->setForegroundRole(QPalette::WindowText);
  second->setFont(Theme::cardNote());
  first->addWidget(warningSign);
  first->addWidget(flag);
  first->addWidget(title, 1);
  lines->addLayout(first);
  lines->addWidget(second);
  targetRow->addLayout(lines, 1);
  targetRow->addSpacing(8);
  badgeRow = new QWidget(target);
  badgeLayout = new QHBoxLayout(badgeRow);
  badgeLayout->setContentsMargins(0, 0, 8, 0);
  badgeLayout->setSpacing(6);
  targetRow->addWidget(badgeRow);
  for (QWidget* part : target->findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(target, &QAbstractButton::clicked, this, [this] {
    if (actions.tap) actions.tap();
  });
  row->addWidget(target, 1);

  // The switch, with the catcher over it in the same cell.
  auto* control = new QWidget(header);
  auto* cell = new QGridLayout(control);
  cell->setContentsMargins(0, 0, 0, 0);
  toggleSwitch = new TunnelSwitch(
      shown.wanted,
      [this](bool on) {
        if (actions.toggle) actions.toggle(on);
      },
      shown.raising, control, timeline);
  toggleSwitch->setScheme(scheme);
  clickCatcher = new Catcher(
      [this] {
        if (actions.toggle) actions.toggle(true);
      },
      control);
  cell->addWidget(toggleSwitch, 0, 0, Qt::AlignCenter);
  cell->addWidget(clickCatcher, 0, 0);
  renew = new BareButton(
      [this](QPainter& p, const QRectF& r) {
        const QColor accent = Theme::accent(scheme);
        QColor edge = accent;
        edge.setAlphaF(0.7);
        p.setPen(QPen(edge, 1));
        p.setBrush(Qt::NoBrush);
        const QRectF capsule = r.adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.setFont(Theme::cardNote());
        p.setPen(accent);
        p.drawText(r, Qt::AlignCenter, renew->text());
      },
      control, timeline);
  renew->setCursor(Qt::PointingHandCursor);
  tabOnly(renew);
  connect(renew, &QAbstractButton::clicked, this, [this] {
    if (actions.renew) actions.renew();
  });
  ended = plainLabel({}, Theme::cardNote(), control);
  cell->addWidget(renew, 0, 1);
  cell->addWidget(ended, 0, 2);
  row->addWidget(control);
  column->addWidget(header);

  detailsBox = new CardDetails(this, timeline);
  column->addWidget(detailsBox);

  showHeader();
  followDetails();
  detailsBox->setOpen(shown.open, false);
  relook();
}

bool TunnelCard::setValues(const Tunnel::CardValues& next) {
  // Most statuses change nothing a card shows; with hundreds of cards,
  // setting each label again costs more than the rest of a status.
  if (next == shown) return false;
  const bool opening = next.open && !shown.open;
  const bool detailsChanged = next.findings != shown.findings || next.details != shown.details ||
                              next.footnote != shown.footnote || next.forgetLabel != shown.forgetLabel ||
                              next.editable != shown.editable;
  shown = next;
  showHeader();
  if (detailsChanged) detailsBuilt = false;
  followDetails();
  detailsBox->setOpen(shown.open, true);
  // Desktops have no haptics; the feedback seam stands where an opening
  // would tap.
  if (opening) PlatformFeedback::landed();
  relook();
  return true;
}

void TunnelCard::setScheme(ColorScheme next) {
  // The details are built anew for a scheme: none for the one they have.
  if (next == scheme) return;
  scheme = next;
  CardView::setScheme(next);
  toggleSwitch->setScheme(next);
  showHeader();
  detailsBuilt = false;
  followDetails();
  relook();
}

void TunnelCard::showHeader() {
  const auto sign = Tunnel::warningSign(shown, scheme);
  warningSign->setVisible(sign.has_value());
  if (sign) static_cast<CardSymbol*>(warningSign)->setColour(*sign);
  flag->setVisible(shown.flag.has_value());
  flag->setText(QString::fromStdString(shown.flag.value_or("")));
  title->setText(QString::fromStdString(shown.title));
  inked(title, Theme::ink(scheme));
  const QString line = QString::fromStdString(Tunnel::secondLine(shown));
  second->setFullText(line);
  inked(second, Theme::muted(scheme));
  named(target, title->text());

  // Badges change rarely; rebuilt only when they do.
  QStringList ids;
  for (const CardBadge& badge : shown.badges) ids << QString::fromStdString(badge.says);
  if (badgeRow->property("shown").toStringList() != ids || badgeRow->property("scheme").toInt() != int(scheme)) {
    while (QLayoutItem* item = badgeLayout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const CardBadge& badge : shown.badges) {
      auto* made = new Badge(badge, scheme, badgeRow);
      made->setAttribute(Qt::WA_TransparentForMouseEvents);
      badgeLayout->addWidget(made);
    }
    badgeRow->setProperty("shown", ids);
    badgeRow->setProperty("scheme", int(scheme));
  }
  badgeRow->setVisible(!shown.badges.empty());

  const auto control = Tunnel::control(shown);
  toggleSwitch->setVisible(control == Tunnel::CardControl::toggle);
  toggleSwitch->setOn(shown.wanted);
  toggleSwitch->setRaising(shown.raising);
  toggleSwitch->setEnabled(Tunnel::switchEnabled(shown));
  named(toggleSwitch, title->text());
  clickCatcher->setVisible(control == Tunnel::CardControl::toggle && !Tunnel::switchEnabled(shown));
  renew->setVisible(control == Tunnel::CardControl::renew);
  ended->setVisible(control == Tunnel::CardControl::endedWords);
  if (shown.ended) {
    const QString words = QString::fromStdString(*shown.ended);
    renew->setText(words);
    renew->setAccessibleName(words);
    const QFontMetricsF metrics(Theme::cardNote());
    renew->setFixedSize(int(std::ceil(metrics.horizontalAdvance(words) + 24)), int(std::ceil(metrics.height() + 12)));
    ended->setText(words);
    inked(ended, Theme::muted(scheme));
  }
}

void TunnelCard::followDetails() {
  if (detailsBuilt || (!shown.open && detailsBox->level() == 0)) return;
  buildDetails();
}

void TunnelCard::buildDetails() {
  detailsBuilt = true;
  QWidget* inner = detailsBox->content();
  // The buttons sit in a nested row, so the widgets go by parent, not by
  // layout item.
  delete inner->layout();
  qDeleteAll(inner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addSpacing(12);
  column->addWidget(new CardDivider(scheme, inner));
  column->addSpacing(12 - column->spacing());

  const QColor ink = Theme::ink(scheme), muted = Theme::muted(scheme);
  for (const Tunnel::Finding& finding : shown.findings) {
    auto* block = new QWidget(inner);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 4);
    lines->setSpacing(4);
    const QColor graded = Tunnel::gradeColour(finding.grade, scheme);
    auto* headRow = new QHBoxLayout;
    headRow->setSpacing(5);
    auto* sign = new CardSymbol(Symbols::warning, 11, block);
    sign->setColour(graded);
    auto* heading = plainLabel(upper(finding.heading), tracked(Theme::meta()), block);
    inked(heading, graded);
    headRow->addWidget(sign);
    headRow->addWidget(heading);
    headRow->addStretch(1);
    lines->addLayout(headRow);
    for (const Tunnel::Finding::Said& said : finding.said) {
      auto* what = plainLabel(QString::fromStdString(said.what), Theme::cardNote(), block, true);
      inked(what, ink);
      lines->addWidget(what);
      if (said.help) {
        auto* help = plainLabel(QString::fromStdString(*said.help), Theme::meta(), block, true);
        inked(help, muted);
        lines->addWidget(help);
      }
    }
    column->addWidget(block);
  }
  for (const Tunnel::Detail& detail : shown.details) {
    auto* block = new QWidget(inner);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    auto* head = plainLabel(upper(detail.head), tracked(Theme::meta()), block);
    inked(head, muted);
    auto* body = plainLabel(QString::fromStdString(detail.body), Theme::mono(), block, true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selecting keeps the keys with the pane.
    body->setFocusPolicy(Qt::NoFocus);
    inked(body, ink);
    lines->addWidget(head);
    lines->addWidget(body);
    column->addWidget(block);
  }
  if (shown.footnote) {
    column->addSpacing(2);
    auto* footnote = plainLabel(QString::fromStdString(*shown.footnote), Theme::meta(), inner, true);
    inked(footnote, muted);
    column->addWidget(footnote);
  }
  column->addSpacing(2);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(18);
  if (shown.editable)
    buttons->addWidget(linkButton(
        QStringLiteral("Edit…"), scheme,
        [this] {
          if (actions.edit) actions.edit();
        },
        inner));
  buttons->addStretch(1);
  buttons->addWidget(linkButton(
      QString::fromStdString(shown.forgetLabel), scheme,
      [this] {
        if (actions.forget) actions.forget();
      },
      inner));
  column->addLayout(buttons);
  // Shown now rather than on the layout's next turn: until then the layout
  // counts them out, and the box would take the height of the spacings alone.
  for (QWidget* part : inner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) part->setVisible(true);
  detailsBox->refit();
}

void TunnelCard::relook() { setLook(Tunnel::cardLook(shown, isHovered, scheme)); }

void TunnelCard::setHovered(bool hovered) {
  isHovered = hovered;
  relook();
  emit litChanged(hovered);
}

void TunnelCard::enterEvent(QEnterEvent* event) {
  CardView::enterEvent(event);
  setHovered(true);
}

void TunnelCard::moveEvent(QMoveEvent* event) {
  CardView::moveEvent(event);
  if (movesFollowed) {
    movesFollowed();
  } else {
    followPointer();
  }
}

void TunnelCard::setMovesFollowed(std::function<void()> moved) { movesFollowed = std::move(moved); }

void TunnelCard::followPointer() { followPointer(QCursor::pos()); }

void TunnelCard::followPointer(QPoint pointer) {
  const bool under = isVisible() && rect().contains(mapFromGlobal(pointer));
  if (under != isHovered) setHovered(under);
}

void TunnelCard::dropHighlight() {
  if (isHovered) setHovered(false);
}

void TunnelCard::leaveEvent(QEvent* event) {
  CardView::leaveEvent(event);
  setHovered(false);
}
