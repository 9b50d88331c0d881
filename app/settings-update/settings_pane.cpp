#include "settings-update/settings_pane.hpp"

#include "controls/alert_box.hpp"
#include "settings-update/back_button.hpp"

#include "controls/elide.hpp"
#include "controls/fitted_labels.hpp"
#include "controls/presence_views.hpp"
#include "passphrase/account_code_body.hpp"
#include "controls/symbols.hpp"
#include "visual/ground_page.hpp"
#include "visual/backdrops.hpp"
#include "visual/edge_layout.hpp"
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString qtext(const std::string& words) { return QString::fromStdString(words); }

QLabel* words(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  return label;
}

// A section: its heading over its body, 8 apart.
QVBoxLayout* section(QVBoxLayout* column, QLabel* heading) {
  auto* box = new QVBoxLayout();
  box->setSpacing(int(8 - CardView::glowRoom.top()));
  heading->setContentsMargins(int(CardView::glowRoom.left()), 0, 0, 0);
  box->addWidget(heading);
  column->addLayout(box);
  return box;
}

}  // namespace

SettingsPane::SettingsPane(Keys& keys, DaemonFace& daemon, Defaults& defaults, SettingsModel::Seams seams,
                           QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent),
      model_(std::make_unique<SettingsModel>(keys, daemon, defaults, std::move(seams))),
      timeline_(timeline),
      keys_(keys) {
  setFixedWidth(paneWidth);
  // The pane holds the focus when no control has it (the window just
  // opened, a control was clicked), so its keys (Escape) still reach it.
  setFocusPolicy(Qt::ClickFocus);
  // The plate is laid 476 wide over the 452 pane: its edge 12 past each of
  // the pane's. Where the screen leaves the window less room than the
  // plate needs, the plate's content scrolls inside it.
  const GroundPage::Parts page = GroundPage::scrolling(this, timeline, padding, std::nullopt);
  ground_ = page.ground;
  indicators_ = page.indicators;
  column_ = page.column;
  column_->installEventFilter(this);
  plate_ = new PlateView(column_, timeline);
  plate_->scrollInside();
  view_ = page.scroll->viewport();
  view_->installEventFilter(this);
  plate_->setVeil(plateVeil(ColorScheme::light));
  plate_->setSpacing(16);
  page.placing->addWidget(plate_);
  auto* content = plate_->contentLayout();
  content->addSpacing(22 - 16);  // room for the window's title bar
  auto* holder = new QWidget(plate_);
  auto* holding = new QVBoxLayout(holder);
  holding->setContentsMargins(12, 0, 12, 6);
  stack_ = new TurnStack(holder, timeline);
  holding->addWidget(stack_);
  content->addWidget(holder);

  // ---- the sections
  sections_ = new QWidget(holder);
  auto* column = new QVBoxLayout(sections_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const auto heading = [this](const char* text) {
    auto* label = sectionHeading(QString::fromUtf8(text), scheme_, sections_);
    headings_.push_back(label);
    return label;
  };
  picker_ = new ThemePicker(defaults, ThemeChoices::desktopSymbol, sections_, timeline);
  section(column, heading("THEME"))->addWidget(picker_);
  promos_ = new PromotionalAlerts(defaults, sections_, timeline);
  column->addWidget(promos_);

  greyCard_ = new CardView(sections_, timeline);
  auto* greyRow = new QHBoxLayout();
  greyRow->setSpacing(12);
  auto* greyWords = new QVBoxLayout();
  greyWords->setSpacing(2);
  greyTitle_ = words(SettingsWords::greyscaleTitle, Theme::cardTitle(), greyCard_);
  greyNote_ = WrappedLabel::balanced(SettingsWords::greyscaleNote, Theme::cardNote(), Qt::AlignLeft, greyCard_);
  greyWords->addWidget(greyTitle_);
  greyWords->addWidget(greyNote_);
  greyRow->addLayout(greyWords, 1);
  greyRow->addSpacing(8);
  greySwitch_ = new SwitchToggle(
      model_->greyscale(), [this](bool on) { model_->setGreyscale(on); }, greyCard_, timeline);
  greySwitch_->setAccessibleName(greyTitle_->text());
  greyRow->addWidget(greySwitch_, 0, Qt::AlignVCenter);
  greyCard_->contentLayout()->addLayout(greyRow);
  section(column, heading("MENU BAR"))->addWidget(greyCard_);

  auto* tools = new QHBoxLayout();
  // Tiles keep a card's glow room, so their edges line up with the cards'.
  const QMarginsF glow = CardView::glowRoom;
  tools->setContentsMargins(int(glow.left()), int(glow.top()), int(glow.right()), int(glow.bottom()));
  tools->setSpacing(6);
  codeTile_ = new TileButton(SettingsWords::codeTile, Symbols::painter(Symbols::qrcode, 22, Symbols::Weight::regular),
                             sections_, timeline);
  codeTile_->setGraphicsEffect(new QGraphicsOpacityEffect(codeTile_));
  connect(codeTile_, &QAbstractButton::clicked, this, [this] { turn(true); });
  cliTile_ = new TileButton(qtext(model_->cliTitle()),
                            Symbols::painter(Symbols::terminal, 22, Symbols::Weight::regular), sections_, timeline);
  connect(cliTile_, &QAbstractButton::clicked, this, [this] { model_->toggleCli(); });
  tools->addWidget(codeTile_, 1);
  tools->addWidget(cliTile_, 1);
  section(column, heading("TOOLS"))->addLayout(tools);

  passCard_ = new CardView(sections_, timeline);
  passTitle_ = words(SettingsWords::passphraseTitle, Theme::cardTitle(), passCard_);
  // The card's title heads its note and buttons.
  Scrolling::markHeading(passTitle_);
  note_ = WrappedLabel::balanced({}, Theme::cardNote(), Qt::AlignLeft, passCard_);
  removals_ = new QWidget(passCard_);
  auto* removalColumn = new QVBoxLayout(removals_);
  removalColumn->setContentsMargins(0, 0, 0, 0);
  removalColumn->setSpacing(12);
  auto* passWords = new QVBoxLayout();
  passWords->setSpacing(2);
  passWords->addWidget(passTitle_);
  passWords->addWidget(note_);
  passCard_->contentLayout()->setSpacing(12);
  passCard_->contentLayout()->addLayout(passWords);
  passCard_->contentLayout()->addWidget(removals_);
  section(column, heading("PASSPHRASE"))->addWidget(passCard_);
  stack_->add(sections_, TurnStack::Edge::leading);

  // ---- the account code
  code_ = new QWidget(holder);
  auto* codeColumn = new QVBoxLayout(code_);
  // The sections' column: their cards keep a glow's room each side, and
  // their headings start where the cards do. Going between the two views,
  // the left edge holds still.
  codeColumn->setContentsMargins(int(glow.left()), 0, int(glow.right()), 0);
  codeColumn->setSpacing(16);
  back_ = ::backButton(
      QString::fromUtf8(SettingsWords::backToSettings), [this] { return scheme_; }, code_, timeline);
  connect(back_, &QAbstractButton::clicked, this, [this] { turn(false); });
  codeColumn->addWidget(back_, 0, Qt::AlignLeft);
  codeColumn->addStretch(1);
  codeColumn_ = codeColumn;
  stack_->add(code_, TurnStack::Edge::trailing);
  stack_->setShown(sections_, true, std::nullopt);
  // A turn moves the items inside the plate, its fold with them.
  connect(stack_, &TurnStack::turned, plate_, &PlateView::settleFold);
  // The content's height changes with the list of accounts and the code
  // view's steps; the window follows it once the change is laid.
  connect(stack_, &TurnStack::heightChanged, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (resized) resized();
    });
  });

  watching_ = model_->watch([this] { follow(); });
  setScheme(PlatformAppearance::system());
  follow();
  qApp->installEventFilter(this);
}

SettingsPane::~SettingsPane() {
  qApp->removeEventFilter(this);
  watching_.drop();
  delete alert_.data();
}

std::vector<CTA*> SettingsPane::removeButtons() const {
  std::vector<CTA*> out;
  for (auto* button : removals_->findChildren<CTA*>(QString(), Qt::FindDirectChildrenOnly)) out.push_back(button);
  return out;
}

bool SettingsPane::hasHeightForWidth() const { return true; }

int SettingsPane::heightForWidth(int width) const {
  // With all of the plate's content in sight, not as much as the window
  // leaves it.
  const int plate = plate_->width();
  const int laid = column_->layout()->heightForWidth(width);
  return plate > 0 ? laid - plate_->heightForWidth(plate) + plate_->naturalHeight(plate) : laid;
}

QSize SettingsPane::sizeHint() const { return QSize(paneWidth, heightForWidth(paneWidth)); }

void SettingsPane::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  ground_->setScheme(scheme);
  indicators_->setScheme(scheme);
  plate_->setScheme(scheme);
  plate_->setVeil(plateVeil(scheme));
  for (auto* label : headings_) recolourHeading(label, scheme);
  picker_->setScheme(scheme);
  promos_->setScheme(scheme);
  recolour(greyTitle_, Theme::ink(scheme));
  recolour(greyNote_, Theme::muted(scheme));
  greySwitch_->setScheme(scheme);
  codeTile_->setScheme(scheme);
  cliTile_->setScheme(scheme);
  recolour(passTitle_, Theme::ink(scheme));
  recolour(note_, Theme::muted(scheme));
  if (codeBody_) codeBody_->setScheme(scheme);
  for (auto* presence : code_->findChildren<PresenceView*>()) presence->setScheme(scheme);
  for (auto* button : removeButtons()) button->setScheme(scheme);
  back_->update();
}

void SettingsPane::follow() {
  bool refit = false;
  const bool grey = model_->greyscale();
  greySwitch_->setOn(grey);
  CardLook greyLook;
  greyLook.lit = grey;
  greyCard_->setLook(greyLook);

  const bool available = model_->codeAvailable();
  codeTile_->setEnabled(available);
  static_cast<QGraphicsOpacityEffect*>(codeTile_->graphicsEffect())->setOpacity(available ? 1 : 0.5);
  cliTile_->setText(qtext(model_->cliTitle()));
  cliTile_->setAccessibleName(cliTile_->text());
  cliTile_->setFilled(model_->installed());
  cliTile_->setSeal(model_->installed() ? Symbols::painter(Symbols::checkmarkSealFill, 16, Symbols::Weight::regular)
                                        : SymbolPainter());

  note_->setText(qtext(SettingsWords::passphraseNote(model_->accounts().size())));
  if (listed_ != model_->accounts()) {
    listed_ = model_->accounts();
    for (auto* button : removeButtons()) delete button;
    for (const std::string& id : listed_) {
      const QString shown = Elide::id(qtext(id));
      auto* button = new CTA(
          qtext(SettingsWords::removeButton(shown.toStdString())), false, [this, id] { model_->askToForget(id); },
          removals_);
      button->setScheme(scheme_);
      // Each takes the card's whole width.
      button->setStretched(true);
      button->installEventFilter(this);
      removals_->layout()->addWidget(button);
    }
    // Changed while the window is closed, the card's new height would reach
    // the window only at the next opening: each holder measures it now.
    for (QWidget* each = removals_; each && each != this; each = each->parentWidget()) {
      if (each->layout()) each->layout()->invalidate();
      each->updateGeometry();
    }
    refit = true;
  }

  // Every showing of the code is a new panel, which picks the first
  // account again and asks for its key.
  if (model_->showingCode() && !codeBody_) {
    codeBody_ = new AccountCodeBody(
        keys_.accounts(),
        AccountCodeState::overKeys([this](const std::string& id, auto done) { keys_.accountKey(id, std::move(done)); }),
        new PresenceView(keys_.pending(), QStringLiteral("show the code")), code_, {}, std::nullopt, timeline_);
    codeBody_->setScheme(scheme_);
    for (auto* presence : codeBody_->findChildren<PresenceView*>()) presence->setScheme(scheme_);
    codeColumn_->insertWidget(codeColumn_->count() - 1, codeBody_);
  }
  QWidget* showing = model_->showingCode() ? code_ : sections_;
  if (!stack_->shown(showing)) {
    // Swapped by the user while on screen, the two slide and fade.
    const auto ease = isVisible() ? std::optional<double>(SettingsModel::turning) : std::nullopt;
    stack_->setShown(showing, true, ease);
    stack_->setShown(showing == code_ ? sections_ : code_, false, ease);
    refit = true;
  }
  if (refit) {
    // After this turn of the loop, once the new content is laid.
    QTimer::singleShot(0, this, [this] {
      if (resized) resized();
    });
  }
  // Gone once its picture has been taken for the swap.
  if (!model_->showingCode() && codeBody_) {
    delete codeBody_;
    codeBody_ = nullptr;
  }
  showAlerts();
}

void SettingsPane::turn(bool show) { model_->setShowingCode(show); }

void SettingsPane::showAlerts() {
  if (alert_) return;
  if (const auto& id = model_->forgetting()) {
    const QString shown = Elide::id(qtext(*id));
    // The alert's title is the box's main text, its message the text
    // under it.
    auto* box = new AlertBox(qtext(SettingsWords::removalTitle(shown.toStdString())),
                             qtext(SettingsWords::removalMessage(model_->accounts().size())), this);
    box->setObjectName("removal");
    box->add(QStringLiteral("Cancel"), AlertBox::Role::cancel);
    QPushButton* remove = box->add(QStringLiteral("Remove"), AlertBox::Role::destructive);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
      // Remove forgets; Cancel and any other dismissal only clear.
      if (box->clickedButton() == remove) model_->confirmForget();
      else model_->cancelForget();
    });
    alert_ = box;
    box->open();
    return;
  }
  if (const auto& refusal = model_->refused()) {
    auto* box = new AlertBox(SettingsWords::refusalTitle, qtext(*refusal), this);
    box->add(QStringLiteral("OK"), AlertBox::Role::plain);
    box->setObjectName("refusal");
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] { model_->clearRefused(); });
    alert_ = box;
    box->open();
  }
}

void SettingsPane::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (model_->showingCode()) turn(false);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsPane::changeEvent(QEvent* event) {
  // The app wears its theme through the palette; the pane's own drawing
  // follows it.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    const ColorScheme now = PlatformAppearance::system();
    if (now != scheme_) setScheme(now);
  }
  QWidget::changeEvent(event);
}

bool SettingsPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::Resize)
    plate_->setRoom(GroundPage::plateRoom(view_->height(), padding));
  // The scroll area keeps the column's changes to itself; the window
  // that fits the pane hears of them here.
  if (watched == column_ && event->type() == QEvent::LayoutRequest) updateGeometry();
  // The account ids make the Remove titles longer than the card is wide
  // in a wide system font: they are fitted to the buttons' width.
  if (event->type() == QEvent::Resize && watched->parent() == removals_) CTA::fitTitles(removeButtons());
  if (event->type() == QEvent::WindowActivate && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
    model_->windowBecameKey();
  return QWidget::eventFilter(watched, event);
}
