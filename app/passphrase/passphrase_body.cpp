#include "passphrase/passphrase_body.hpp"

#include "controls/buttons.hpp"
#include "controls/small_views.hpp"
#include "passphrase/lens.hpp"
#include "visual/access_settings.hpp"
#include "visual/paste_reader.hpp"
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A link or a passphrase is a few hundred bytes: the start of anything
// much longer is read, and refused as any other text that is neither.
constexpr qsizetype linkBytes = 64 * 1024;

PassphrasePasteboard desktopPasteboard(QObject* body) {
  return {
      .read = PasteReader::textReader(body, linkBytes),
      .hold = [](const QString& text) { PlatformPasteboard::hold(text); },
  };
}

QWidget* padded(QWidget* parent, QWidget* content, int top, int bottom = 0) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, top, 0, bottom);
  column->setSpacing(0);
  content->setParent(holder);
  column->addWidget(content);
  return holder;
}

}  // namespace

PassphraseBody::PassphraseBody(PassphraseFlow::Parameters parameters, QWidget* parent, Motion::Timeline& timeline,
                               std::optional<PassphrasePasteboard> pasteboard, PassphraseLibrary library,
                               std::optional<Motion::Access> access)
    : QWidget(parent),
      model(std::make_unique<PassphraseFlow>(std::move(parameters), pasteboard ? *pasteboard : desktopPasteboard(this),
                                             timeline, std::move(library))),
      timeline(timeline),
      access(access ? *access : AccessSettings::shared().current()) {
  PassphraseFlow& flow = *model;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  // 1, 2: title and paragraph.
  heading = new QLabel(this);
  heading->setFont(Theme::title());
  heading->setWordWrap(true);
  column->addWidget(heading);
  words = wrappingLabel(Theme::tag(), this);
  column->addWidget(words);

  // 3: the ways.
  wayRow = new QWidget(this);
  auto* ways = new QVBoxLayout(wayRow);
  ways->setContentsMargins(0, 12, 0, 0);
  ways->setSpacing(14);
  creating = new CTA(
      QStringLiteral("Create a recovery passphrase…"), true, [&flow] { flow.createPressed(); }, wayRow);
  having = new CTA(
      QStringLiteral("I have a recovery passphrase…"), false, [&flow] { flow.havePressed(); }, wayRow);
  // The column spans the width; each way keeps its own, centred.
  for (CTA* way : {creating, having}) ways->addWidget(way, 0, Qt::AlignHCenter);
  column->addWidget(wayRow);

  // 4: the scan card.
  scanning = new ScanCard(
      flow.parameters().scanSays, [&flow] { flow.scanPressed(); }, this, timeline);
  column->addWidget(scanning);

  // 5: rule, paste card, rule.
  pasteRow = new QWidget(this);
  auto* pasteColumn = new QVBoxLayout(pasteRow);
  pasteColumn->setContentsMargins(0, 0, 0, 0);
  pasteColumn->setSpacing(16);
  orAbove = new Rule(QStringLiteral("OR"));
  pasting = new PasteCard([&flow] { flow.pastePressed(); }, pasteRow, timeline, this->access);
  orBelow = new Rule(QStringLiteral("OR"));
  pasteColumn->addWidget(padded(pasteRow, orAbove, 2, 2));
  pasteColumn->addWidget(pasting);
  pasteColumn->addWidget(padded(pasteRow, orBelow, 2, 2));
  column->addWidget(pasteRow);

  // 6: the received card, the camera or the twelve boxes.
  rowSix = new QWidget(this);
  auto* six = new QVBoxLayout(rowSix);
  six->setContentsMargins(0, 0, 0, 0);
  six->setSpacing(0);
  receiving = new ReceivedCard([&flow] { flow.scanAgainPressed(); }, [&flow] { flow.continuePressed(); }, rowSix,
                               timeline);
  six->addWidget(receiving);
  boxes = new WordGridView(flow.grid(), QStringLiteral("RECOVERY PASSPHRASE"), nullptr, timeline);
  gridRow = padded(rowSix, boxes, 4);
  six->addWidget(gridRow);
  column->addWidget(rowSix);

  // 7, 8: the new words, and the confirmation.
  drawn = new NewWords(flow, this, timeline, this->access);
  column->addWidget(drawn);
  confirming = new Confirmation(flow, this, timeline, this->access);
  column->addWidget(confirming);

  // 9, 10: the failure line over the entering buttons, in one column with
  // the new words' actions and the confirmation's: the step's buttons at
  // the screen's end, and over them what refused their press, so a host
  // that keeps the buttons in sight keeps the refusal in sight with them.
  // One row of buttons shows at a time.
  actionRows = new QWidget(this);
  auto* actionColumn = new QVBoxLayout(actionRows);
  actionColumn->setContentsMargins(0, 0, 0, 0);
  actionColumn->setSpacing(16);
  failing = wrappingLabel(Theme::cardNote(), actionRows);
  buttonRow = new QWidget(actionRows);
  auto* buttons = new QHBoxLayout(buttonRow);
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(18);
  backing = new TextButton(
      QStringLiteral("Back"), [&flow] { flow.backPressed(); }, buttonRow, timeline);
  clearing = new TextButton(
      QStringLiteral("Clear"), [&flow] { flow.clearPressed(); }, buttonRow, timeline);
  adding = new CTA(
      QStringLiteral("Add"), true, [&flow] { flow.addPressed(); }, buttonRow);
  Scrolling::markMainAction(clearing);
  Scrolling::markMainAction(adding);
  buttons->addWidget(backing);
  buttons->addWidget(clearing);
  buttons->addStretch(1);
  buttons->addWidget(adding);
  for (QWidget* row : {static_cast<QWidget*>(failing), drawn->actions(), confirming->actions(), buttonRow}) {
    row->setParent(actionRows);
    actionColumn->addWidget(row);
    row->installEventFilter(this);
  }
  column->addWidget(actionRows);
  column->addStretch(1);

  // The cards here never glow nor lift: their outlines take the whole
  // width of the column, as the rules and the boxes do, and stand the
  // column's spacing apart from the rows around them.
  for (CardView* card : std::initializer_list<CardView*>{scanning, pasting, receiving})
    card->setShadowRoom(-CardView::glowRoom);

  pasteGroupFade = new Fade(pasteRow, timeline, this->access);
  receivedFade = new Fade(receiving, timeline, this->access);
  gridFade = new Fade(gridRow, timeline, this->access);
  buttonsFade = new Fade(buttonRow, timeline, this->access);
  scanCardFade = new Fade(scanning, timeline, this->access);
  pasteCardFade = new Fade(pasting, timeline, this->access);

  watching = flow.watch([this](std::optional<double> ease) { draw(ease); });
  draw(std::nullopt);
}

PassphraseBody::~PassphraseBody() = default;

bool PassphraseBody::eventFilter(QObject* watched, QEvent* event) {
  // The column of buttons takes room only while one of its rows shows.
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
    const auto rowsShown = {static_cast<QWidget*>(failing), drawn->actions(), confirming->actions(), buttonRow};
    const bool any = std::any_of(rowsShown.begin(), rowsShown.end(), [](QWidget* row) { return !row->isHidden(); });
    if (any == actionRows->isHidden()) actionRows->setVisible(any);
  }
  return QWidget::eventFilter(watched, event);
}

void PassphraseBody::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared) return;
  appeared = true;
  model->appear();
}

void PassphraseBody::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  boxes->setScheme(scheme);
  recolouring = true;
  draw(std::nullopt);
  recolouring = false;
}

void PassphraseBody::makeLens() {
  PassphraseFlow& flow = *model;
  // Every opening is a new reader, which remembers no code it saw before.
  if (camera) {
    camera->hide();
    camera->deleteLater();
  }
  camera = new Lens([&flow](std::string_view text) { return flow.lensAccepts(text); },
                    [&flow](std::string_view text) { flow.lensRead(text); },
                    [](std::string_view text) { return std::optional<QString>(PassphraseFlow::lensExplain(text)); }, {},
                    rowSix, nullptr, timeline, access);
  camera->setObjectName(QStringLiteral("lens"));
  static_cast<QVBoxLayout*>(rowSix->layout())->insertWidget(1, camera);
  camera->hide();
  lensFade = new Fade(camera, timeline, this->access);
}

void PassphraseBody::draw(std::optional<double> ease) {
  const PassphraseFlow& flow = *model;
  const ColorScheme scheme = drawnIn;
  const PassphraseLook::Rows rows = PassphraseLook::rows(flow);

  heading->setText(PassphraseLook::title(flow.step()));
  paintLabel(heading, Theme::ink(scheme));
  const auto paragraph = PassphraseLook::paragraph(flow.step(), flow.parameters().required, flow.parameters().device);
  words->setText(paragraph.value_or(QString()));
  words->setVisible(rows.paragraph);
  paintLabel(words, Theme::muted(scheme));

  wayRow->setVisible(rows.ways);
  creating->setScheme(scheme);
  having->setScheme(scheme);

  // Step changes are not animated; changes that come with an ease are. The
  // paste card eases every change of its look; a new scheme is taken at once.
  const std::optional<double> moved = access.reduceMotion ? std::nullopt : ease;
  const std::optional<double> cardMoved = access.reduceMotion || recolouring ? std::nullopt
                                                                             : std::optional(PassphraseLook::cardEase);
  scanning->setVisible(rows.scanCard);
  const auto scanLook = PassphraseLook::scanCard(flow);
  scanning->draw(scanLook, scheme, moved);
  scanCardFade->setLevel(scanLook.opacity, PassphraseLook::cardEase);

  orAbove->setScheme(scheme);
  orBelow->setScheme(scheme);
  pasteGroupFade->setPresent(rows.pasteGroup, ease);
  const auto pasteLook = PassphraseLook::pasteCard(flow);
  pasting->draw(pasteLook, scheme, cardMoved);
  pasteCardFade->setLevel(pasteLook.opacity, PassphraseLook::cardEase);

  rowSix->setVisible(rows.received || rows.lens || rows.grid);
  receivedFade->setPresent(rows.received, ease);
  if (rows.received) receiving->draw(PassphraseLook::received(flow), scheme);
  if (rows.lens && (!camera || !lensFade->present())) makeLens();
  if (camera) {
    camera->setScheme(scheme);
    lensFade->setPresent(rows.lens, ease);
  }
  gridFade->setPresent(rows.grid, ease);
  boxes->refresh();

  // Drawn when hidden too, so no word outlives the flow's own copy.
  drawn->setVisible(rows.newWords);
  drawn->actions()->setVisible(rows.newWords);
  drawn->draw(scheme);
  confirming->setVisible(rows.confirmation);
  confirming->actions()->setVisible(rows.confirmation);
  confirming->draw(scheme);

  failing->setText(flow.failure().value_or(QString()));
  failing->setVisible(rows.failure);
  paintLabel(failing, Theme::warn(scheme));

  buttonsFade->setPresent(rows.enteringButtons, ease);
  const auto buttonLook = PassphraseLook::enteringButtons(flow);
  backing->setVisible(buttonLook.back);
  backing->setScheme(scheme);
  clearing->setScheme(scheme);
  clearing->setEnabled(buttonLook.clearEnabled);
  clearing->setInk(buttonLook.clearOpacity);
  adding->setScheme(scheme);
  adding->setEnabled(buttonLook.addEnabled);
}
