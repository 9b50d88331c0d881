#include "settings-update/services_gate_view.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "controls/buttons.hpp"
#include "controls/small_views.hpp"
#include "controls/switch_toggle.hpp"
#include "settings-update/theme_controls.hpp"
#include "visual/ground_page.hpp"
#include "visual/backdrops.hpp"
#include "visual/platform.hpp"
#include "visual/card_view.hpp"
#include "visual/edge_layout.hpp"
#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

namespace {

QLabel* words(const char* text, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  return label;
}

void colour(QLabel* label, const QColor& c) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, c);
  label->setPalette(palette);
}

// A group: its heading over a card, 8 apart. The card keeps its glow room
// below; the heading is given a card's room above, so the plate's spacing
// holds up to it.
QVBoxLayout* group(QLabel* heading, CardView* card) {
  auto* box = new QVBoxLayout();
  box->setContentsMargins(0, int(CardView::glowRoom.top()), 0, 0);
  box->setSpacing(int(8 - CardView::glowRoom.top()));
  heading->setContentsMargins(int(CardView::glowRoom.left()), 0, 0, 0);
  box->addWidget(heading);
  box->addWidget(card);
  return box;
}

}  // namespace

ServicesGateView::ServicesGateView(std::shared_ptr<ServicesGate> gate, std::function<void(double)> wants,
                                   QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), gate_(std::move(gate)), wants_(std::move(wants)), timeline_(timeline) {
  // The plate's own edge lies 24 in from the sides, 52 from the top and 28
  // from the bottom (more where its shadow reaches further), at most 520
  // wide.
  const GroundPage::Parts page = GroundPage::scrolling(this, timeline, padding, 520);
  ground_ = page.ground;
  scroll_ = page.scroll;
  indicators_ = page.indicators;
  scroll_->setObjectName("gateScroll");
  content_ = page.column;
  content_->setObjectName("gateContent");
  content_->installEventFilter(this);
  auto* placing = page.placing;
  plate_ = new PlateView(content_, timeline);
  // Taller than the window leaves it, the plate keeps its frame and its
  // content scrolls inside it.
  plate_->scrollInside();
  scroll_->viewport()->installEventFilter(this);
  plate_->setSpacing(16);
  plate_->setItemAlignment(Qt::AlignHCenter);
  placing->addWidget(plate_);

  auto* column = plate_->contentLayout();
  mark_ = new Mark(plate_);
  plate_->addPlain(mark_, Qt::AlignHCenter);
  title_ = words(ServicesGate::title, Theme::title(), plate_);
  plate_->addPlain(title_, Qt::AlignHCenter);
  words_ = words(gate_->words(), Theme::tag(), plate_);
  words_->setObjectName("gateWords");
  words_->setWordWrap(true);
  words_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  plate_->addPlain(words_);

  headings_[0] = sectionHeading(QString::fromUtf8(ServicesGate::notificationsHeading), scheme_, plate_);
  remindersCard_ = switchCard(
      ServicesGate::remindersTitle, ServicesGate::remindersNote, gate_->reminders(),
      [this](bool on) { gate_->setReminders(on); }, remindersSwitch_, rowTitles_[0], rowNotes_[0]);
  column->addSpacing(6);
  column->addLayout(group(headings_[0], remindersCard_));
  headings_[1] = sectionHeading(QString::fromUtf8(ServicesGate::commandHeading), scheme_, plate_);
  cliCard_ = switchCard(
      ServicesGate::cliTitle, ServicesGate::cliNote, gate_->cli(), [this](bool on) { gate_->setCli(on); }, cliSwitch_,
      rowTitles_[1], rowNotes_[1]);
  column->addLayout(group(headings_[1], cliCard_));

  // The button the page is for: its footer, in sight however short the
  // window, 8 more than the plate's spacing under the switches.
  auto* footer = new QWidget(plate_);
  auto* footing = new QVBoxLayout(footer);
  footing->setContentsMargins(0, 8, 0, 0);
  button_ = new CTA(
      QString::fromUtf8(gate_->buttonTitle()), true, [this] { gate_->install(); }, footer);
  button_->setObjectName("gateButton");
  Scrolling::markMainAction(button_);
  footing->addWidget(button_, 0, Qt::AlignHCenter);
  plate_->setFooter(footer);

  // Return presses the button, as a window's default action.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    // While the page is shown, in the active window, whatever holds the focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (button_->isEnabled()) button_->click();
    });
  }

  watching_ = gate_->watch([this] { follow(); });
  setScheme(PlatformAppearance::current());
  follow();
}

// An install still running keeps the state; it no longer draws here once
// the watch goes.
ServicesGateView::~ServicesGateView() = default;

CardView* ServicesGateView::switchCard(const char* title, const char* note, bool on, std::function<void(bool)> flipped,
                                       SwitchToggle*& toggle, QLabel*& titleLabel, QLabel*& noteLabel) {
  auto* card = new CardView(plate_, timeline_);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  titleLabel = words(title, Theme::cardTitle(), card);
  noteLabel = words(note, Theme::cardNote(), card);
  noteLabel->setWordWrap(true);
  texts->addWidget(titleLabel);
  texts->addWidget(noteLabel);
  row->addLayout(texts, 1);
  row->addSpacing(8);
  toggle = new SwitchToggle(on, std::move(flipped), card, timeline_);
  toggle->setAccessibleName(titleLabel->text());
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  card->contentLayout()->addLayout(row);
  return card;
}

void ServicesGateView::follow() {
  const ServicesGate& gate = *gate_;
  words_->setText(QString::fromUtf8(gate.words()));
  colour(words_, gate.failed() ? Theme::warn(scheme_) : Theme::muted(scheme_));
  button_->setText(QString::fromUtf8(gate.buttonTitle()));
  button_->setEnabled(gate.buttonEnabled());
  plate_->setSparkling(gate.installing());
  ground_->setWaiting(gate.installing());
  if (remindersSwitch_->on() != gate.reminders()) remindersSwitch_->setOn(gate.reminders());
  if (cliSwitch_->on() != gate.cli()) cliSwitch_->setOn(gate.cli());
  CardLook look = remindersCard_->look();
  look.lit = gate.reminders();
  remindersCard_->setLook(look);
  look = cliCard_->look();
  look.lit = gate.cli();
  cliCard_->setLook(look);
}

void ServicesGateView::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  indicators_->setScheme(scheme);
  ground_->setScheme(scheme);
  plate_->setScheme(scheme);
  mark_->setScheme(scheme);
  colour(title_, Theme::ink(scheme));
  for (QLabel* heading : headings_) recolourHeading(heading, scheme);
  for (QLabel* label : rowTitles_) colour(label, Theme::ink(scheme));
  for (QLabel* label : rowNotes_) colour(label, Theme::muted(scheme));
  for (CardView* card : {remindersCard_, cliCard_}) card->setScheme(scheme);
  remindersSwitch_->setScheme(scheme);
  cliSwitch_->setScheme(scheme);
  button_->setScheme(scheme);
  follow();
}

void ServicesGateView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) setScheme(PlatformAppearance::current());
}

bool ServicesGateView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
    plate_->setRoom(GroundPage::plateRoom(scroll_->viewport()->height(), padding));
  if (watched == content_ && wants_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    // With all of the plate's content in sight, not as much as the window
    // leaves it.
    const int width = content_->width();
    const int height = content_->layout()->hasHeightForWidth() ? content_->layout()->heightForWidth(width)
                                                               : content_->sizeHint().height();
    wants_(height - plate_->height() + plate_->naturalHeight(plate_->width()));
  }
  return QWidget::eventFilter(watched, event);
}
