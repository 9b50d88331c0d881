/*
 * Builds the add-tunnel panel's widgets once, then repaints them all from the ImportModel whenever
 * the model reports a change, so nothing on screen keeps state the model does not hold. Presses on
 * cards, buttons, the camera reader and the code box go straight to model methods, and the model's
 * watch callback brings the change back through redraw(). The scanner, rows, choices, read and
 * draft blocks each sit in a Fade, and redraw sets which are present from the model's showing()
 * state. One `waiting` widget, owned by the body, moves between the unlocking box and the read
 * card's button row as the model goes between those states.
 */
#include "config/import_body.hpp"
#include "visual/rest.hpp"

#include <QDialog>

#include "config/code_box.hpp"
#include "config/template.hpp"
#include "config/config_editing_view.hpp"
#include "config/editor_text.hpp"
#include "controls/copy_buttons.hpp"
#include "config/framed_box.hpp"
#include "config/import_cards.hpp"
#include "config/sparkle_box.hpp"
#include "controls/buttons.hpp"
#include "controls/elide.hpp"
#include "controls/refusal_card.hpp"
#include "controls/small_views.hpp"
#include "passphrase/lens.hpp"
#include "visual/access_settings.hpp"
#include "visual/scrolling.hpp"
#include "visual/platform.hpp"
#include "visual/window_sheet.hpp"
#include "visual/card_view.hpp"
#include "visual/paste_reader.hpp"
#include "visual/symbol_names.hpp"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

namespace {

using Showing = ImportModel::Showing;
using Side = ImportModel::Side;

// Every model string passes through here; fromStdString reads the bytes as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

// The endpoint's placeholder is one token to replace: a word joiner after
// its slash keeps the line from breaking there.
QString unbrokenHost(QString text) {
  // Each place the host placeholder appears in the text gets a joiner after every slash in it; a
  // host with no slash leaves the text as it was.
  const QString host = q(std::string(Template::endpointHost));
  QString joined = host;
  joined.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
  return text.replace(host, joined);
}

// Plain text keeps model strings with angle brackets from being taken as rich text; the parent
// owns and deletes the label.
QLabel* label(const QFont& font, bool wraps, QWidget* parent) {
  auto* out = new QLabel(parent);
  out->setFont(font);
  out->setTextFormat(Qt::PlainText);
  out->setWordWrap(wraps);
  return out;
}

// QLabel draws its text in the palette's WindowText, so redraw calls this again for each label
// whenever the scheme may have changed.
void paint(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// The scanner block and its rows stand at most this wide, centred.
constexpr int scannerWidth = 360;

}  // namespace

// The access settings are the given ones, else the shared current ones. build() must come before
// the Fades, which wrap widgets it makes, and they use this->access because the parameter of that
// name is still the optional.
ImportBody::ImportBody(std::shared_ptr<ImportModel> model, QWidget* waiting, QWidget* parent,
                       Motion::Timeline& timeline, std::optional<Motion::Access> access)
    : QWidget(parent),
      model(std::move(model)),
      timeline(timeline),
      access(access ? *access : AccessSettings::shared().current()),
      waiting(waiting) {
  setObjectName("importBody");
  setMaximumWidth(520);
  build();
  scannerShown = new Fade(scanner, timeline, this->access);
  rowsShown = new Fade(rows, timeline, this->access);
  choicesShown = new Fade(choices, timeline, this->access);
  readShown = new Fade(read, timeline, this->access);
  draftShown = new Fade(draft, timeline, this->access);
  // The watch lives in `watching` until the destructor drops it; the redraw after it paints the
  // model's state as it stands now.
  watching = this->model->watch([this] { redraw(); });
  redraw();
}

std::function<void(std::function<void(ImportModel::Board)>)> ImportBody::desktopPasteboard() {
  // A link is a few hundred bytes: the start of anything much longer is
  // read, and refused as any other text that is not a link. The model
  // drops an answer that comes once it is gone.
  return [read = PasteReader::textReader(QCoreApplication::instance(), 64 * 1024)](auto take) {
    // Three outcomes reach `take`: a read error as an unexpected carrying its message, text as a
    // string, or a clipboard with no text as nullopt.
    read([take = std::move(take)](PasteReader::Board board) {
      if (!board) return take(std::unexpected(board.error().toStdString()));
      take(*board ? std::optional<std::string>((*board)->toStdString()) : std::nullopt);
    });
  };
}

ImportBody::~ImportBody() {
  // Tasks under way keep the model; what they change is no longer drawn.
  watching.drop();
  // The watch is dropped before this, so whatever disappear() changes in the model never calls
  // redraw on a body being torn down.
  model->disappear();
}

void ImportBody::build() {
  // The read and draft cards keep room around their outlines for the glow,
  // so the column's sides leave that room, and everything else stands in
  // by as much: every outline is as wide as the column.
  const QMargins room = CardView::glowRoom.toMargins();
  column = new QVBoxLayout(this);
  // Say the glow room is 6 on each side: the column's sides stand at 14, each inset row adds 6
  // back to reach 20, and the read and draft cards, added without an inset, draw their outlines at
  // 20 with the glow in the 6 beyond.
  column->setContentsMargins(20 - room.left(), 0, 20 - room.right(), 28);
  column->setSpacing(16);
  // Wraps one widget in a row that has the glow room as its side margins and adds it to the
  // column.
  const auto inset = [this, room](QWidget* widget) {
    auto* row = new QVBoxLayout();
    row->setContentsMargins(room.left(), 0, room.right(), 0);
    row->addWidget(widget);
    column->addLayout(row);
  };

  title = label(Theme::title(), false, this);
  title->setText(q(std::string(ImportModel::title)));
  inset(title);
  tag = label(Theme::tag(), true, this);
  tag->setText(q(std::string(ImportModel::tagLine)));
  inset(tag);

  scan = new ChoiceCard(this, timeline);
  scan->setObjectName("scanCard");
  connect(scan, &QAbstractButton::clicked, this, [this] { model->pressScanCard(); });
  inset(scan);

  // The scanner: the unlocking box or the camera, then the rows.
  scanner = new QWidget(this);
  auto* scannerColumn = new QVBoxLayout(scanner);
  scannerColumn->setContentsMargins(0, 8, 0, 0);
  scannerColumn->setSpacing(0);
  unlockBox = new QWidget(scanner);
  unlockBox->setObjectName("unlockingBox");
  unlockBox->setFixedSize(scannerWidth, scannerWidth);
  auto* unlockLayers = new QGridLayout(unlockBox);
  unlockLayers->setContentsMargins(0, 0, 0, 0);
  // Seeded from the model's unlocking walk here and given the current one again on each redraw.
  unlockSparkle = new SparkleBox(model->unlockingWalk(), timeline, unlockBox, Theme::cardRadius, true);
  unlockLayers->addWidget(unlockSparkle, 0, 0);
  scannerColumn->addWidget(unlockBox, 0, Qt::AlignHCenter);
  // The reader asks the model whether scanned text is acceptable and hands accepted text to
  // model->read; for text it refuses, the same model explanation is shown whatever the text was.
  camera = new Lens([this](std::string_view text) { return model->accepts(text); },
                    [this](std::string_view text) { model->read(text); },
                    [](std::string_view) { return std::optional<QString>(q(std::string(ImportModel::explanation))); },
                    {}, scanner, nullptr, timeline, access);
  camera->setMaximumWidth(scannerWidth);
  scannerColumn->addWidget(camera, 0, Qt::AlignHCenter);
  rows = new QWidget(scanner);
  rows->setObjectName("scannedRows");
  // Fixed at scannerWidth, so the rows stand exactly as wide as the unlocking box above them.
  rows->setFixedWidth(scannerWidth);
  rowsColumn = new QVBoxLayout(rows);
  rowsColumn->setContentsMargins(0, 14, 0, 0);
  rowsColumn->setSpacing(10);
  scannerColumn->addWidget(rows, 0, Qt::AlignHCenter);
  inset(scanner);

  // The choices.
  choices = new QWidget(this);
  auto* choiceColumn = new QVBoxLayout(choices);
  choiceColumn->setContentsMargins(0, 0, 0, 0);
  choiceColumn->setSpacing(16);
  orFirst = new Rule(QStringLiteral("OR"), choices);
  choiceColumn->addWidget(orFirst);
  paste = new ChoiceCard(choices, timeline);
  paste->setObjectName("pasteCard");
  connect(paste, &QAbstractButton::clicked, this, [this] { model->takePasted(); });
  choiceColumn->addWidget(paste);
  orSecond = new Rule(QStringLiteral("OR"), choices);
  choiceColumn->addWidget(orSecond);
  make = new ChoiceCard(choices, timeline);
  make->setObjectName("makeCard");
  make->setAccessibleName(QStringLiteral("Write a new tunnel"));
  connect(make, &QAbstractButton::clicked, this, [this] { model->makeTunnel(); });
  choiceColumn->addWidget(make);
  inset(choices);

  // The two cards are added without inset(): their own glow room lines their outlines up with the
  // inset widgets.
  column->addWidget(buildReadCard());
  column->addWidget(buildDraftCard());

  failureText = label(Theme::cardNote(), true, this);
  failureText->setObjectName("failureLine");
  inset(failureText);

  bottomRow = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottomRow);
  bottomLayout->setContentsMargins(0, 4, 0, 0);
  bottomLayout->addStretch(1);
  // "Cancel" is only the first text; redraw replaces it with the model's bottomTitle each time.
  bottom = new CTA(
      QStringLiteral("Cancel"), false, [this] { model->closePanel(); }, bottomRow);
  bottom->setObjectName("cancel");
  bottomLayout->addWidget(bottom);
  inset(bottomRow);
  // The stretch keeps the blocks packed at the top when the panel is taller than they need.
  column->addStretch(1);
}

QWidget* ImportBody::buildReadCard() {
  read = new CardView(this, timeline);
  read->setObjectName("readCard");
  QVBoxLayout* content = read->contentLayout();
  content->setSpacing(12);

  auto* head = new QHBoxLayout();
  head->setSpacing(14);
  readSymbol = new Glyph(Symbols::checkmarkSealFill, 22, false, 0, read);
  head->addWidget(readSymbol, 0, Qt::AlignVCenter);
  readTitle = label(Theme::cardTitle(), false, read);
  head->addWidget(readTitle, 0, Qt::AlignVCenter);
  head->addStretch(1);
  readCloser = new IconButton(Symbols::xmark, QStringLiteral("Clear the link"), read);
  readCloser->setObjectName("readClose");
  connect(readCloser, &QAbstractButton::clicked, this, [this] { model->clearHand(); });
  head->addWidget(readCloser, 0, Qt::AlignVCenter);
  content->addLayout(head);

  readDetails = new QWidget(read);
  auto* details = new QVBoxLayout(readDetails);
  // The left margin of 36 is the symbol's 22 plus the head row's spacing of 14, so the name and id
  // start under the title.
  details->setContentsMargins(36, 6, 0, 0);
  details->setSpacing(2);
  readName = label(Theme::tag(), false, readDetails);
  readId = label(Theme::mono(), false, readDetails);
  details->addWidget(readName);
  details->addWidget(readId);
  content->addWidget(readDetails);

  readButtons = new QWidget(read);
  auto* buttons = new QHBoxLayout(readButtons);
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(18);
  buttons->addStretch(1);
  // The row is stretch, openingLine, Save; placeWaiting inserts the waiting widget at index 1,
  // just after the stretch, and redraw hides openingLine whenever a waiting widget exists.
  openingLine = label(Theme::cta(), false, readButtons);
  openingLine->setText(QStringLiteral("Opening\u2026"));
  buttons->addWidget(openingLine, 0, Qt::AlignVCenter);
  readSaver = new CTA(
      QStringLiteral("Save\u2026"), true, [this] { model->save(); }, readButtons);
  readSaver->setObjectName("readSave");
  Scrolling::markMainAction(readSaver, read);
  buttons->addWidget(readSaver, 0, Qt::AlignVCenter);
  content->addWidget(readButtons);
  return read;
}

QWidget* ImportBody::buildDraftCard() {
  draft = new CardView(this, timeline);
  draft->setObjectName("draftCard");
  QVBoxLayout* content = draft->contentLayout();
  content->setSpacing(12);

  auto* head = new QHBoxLayout();
  head->setSpacing(14);
  draftSymbol = new Glyph(Symbols::squareAndPencil, 22, false, 0, draft);
  head->addWidget(draftSymbol, 0, Qt::AlignVCenter);
  draftTitle = label(Theme::cardTitle(), false, draft);
  draftTitle->setText(QStringLiteral("New tunnel"));
  head->addWidget(draftTitle, 0, Qt::AlignVCenter);
  head->addStretch(1);
  draftCloser = new IconButton(Symbols::xmark, QStringLiteral("Put the new tunnel away"), draft);
  draftCloser->setObjectName("draftClose");
  connect(draftCloser, &QAbstractButton::clicked, this, [this] { model->putDraftAway(); });
  head->addWidget(draftCloser, 0, Qt::AlignVCenter);
  content->addLayout(head);

  guidance = label(Theme::cardNote(), true, draft);
  guidance->setText(unbrokenHost(q(ImportModel::guidance())));
  content->addWidget(guidance);

  // Index 0 is Local and 1 is Remote; drawDraft sets the picked index back from the model on each
  // redraw.
  picker = new SegmentedPicker(
      {QStringLiteral("Local"), QStringLiteral("Remote")},
      [this](int index) { model->pickSide(index == 0 ? Side::local : Side::remote); }, draft);
  picker->setFixedWidth(160);
  content->addWidget(picker, 0, Qt::AlignLeft);

  // The frame starts empty; drawDraft puts a CodeBox in it only while the model is drafting.
  boxFrame = new FramedBox(12, draft);
  boxFrame->setMinimumHeight(220);
  boxFrame->setMaximumHeight(300);
  boxFrame->layout()->setContentsMargins(6, 4, 6, 4);
  content->addWidget(boxFrame);

  // An empty slot under the code box, where drawDraft places the RefusalCard while a failure
  // stands.
  refusalSlot = new QVBoxLayout();
  refusalSlot->setContentsMargins(0, 0, 0, 0);
  content->addLayout(refusalSlot);

  auto* bottomLine = new QHBoxLayout();
  bottomLine->setContentsMargins(0, 2, 0, 0);
  bottomLine->setSpacing(18);
  // A whole config with its private key: copied as a secret.
  copier = new CopyDisc([this] { return q(model->shownHalf()); }, QStringLiteral("Copy this file"), true, draft);
  copier->setObjectName("copyDisc");
  bottomLine->addWidget(copier, 0, Qt::AlignVCenter);
  bottomLine->addStretch(1);
  draftSaver = new CTA(
      QStringLiteral("Save\u2026"), true, [this] { model->saveDraft(); }, draft);
  draftSaver->setObjectName("draftSave");
  Scrolling::markMainAction(draftSaver, draft);
  bottomLine->addWidget(draftSaver, 0, Qt::AlignVCenter);
  content->addLayout(bottomLine);
  return draft;
}

void ImportBody::setScheme(ColorScheme value) {
  // The scheme is stored first because redraw and the draw helpers read it for every label colour
  // and for CTAs and refusal cards made later.
  scheme = value;
  read->setScheme(value);
  draft->setScheme(value);
  unlockSparkle->setScheme(value);
  camera->setScheme(value);
  orFirst->setScheme(value);
  orSecond->setScheme(value);
  readCloser->setScheme(value);
  draftCloser->setScheme(value);
  picker->setScheme(value);
  boxFrame->setScheme(value);
  copier->setScheme(value);
  // This covers every CTA that exists now, including a Done button in the rows; ones made later
  // get the scheme where they are made.
  for (CTA* cta : findChildren<CTA*>()) cta->setScheme(value);
  if (refusal) refusal->setScheme(value);
  redraw();
}

QWidget* ImportBody::holder() const {
  // Walks up the parents and stops at the first QDialog; with none, the top-level window, which is
  // the body itself when it has no parent.
  for (QWidget* above = parentWidget(); above; above = above->parentWidget())
    if (qobject_cast<QDialog*>(above)) return above;
  return window();
}

void ImportBody::showEvent(QShowEvent*) {
  // Return reaches the sheet itself when nothing inside the panel has the
  // focus.
  if (holder() != this) holder()->installEventFilter(this);
  model->appear();
}

bool ImportBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == holder() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only an unmodified Return or Enter is taken; returning true keeps the holder's own handling
    // from seeing it, and every other event passes through.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      pressDefault();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Pairs with showEvent's appear(), so the model knows when the panel is off screen.
void ImportBody::hideEvent(QHideEvent*) { model->disappear(); }

void ImportBody::keyPressEvent(QKeyEvent* event) {
  // Here Return or Enter is taken with any modifier, and is accepted even when pressDefault finds
  // nothing to save.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    pressDefault();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ImportBody::pressDefault() {
  switch (model->showing()) {
    case Showing::linkInHand:
    case Showing::fileInHand:
      // Save is hidden while the link or file is opening and disabled until it has opened and
      // while the model is keeping, so Return does nothing in those states either.
      if (readSaver->isVisible() && readSaver->isEnabled()) model->save();
      break;
    case Showing::draft:
      if (draftSaver->isEnabled()) model->saveDraft();
      break;
    // Choices, scanning and every other state have no default action.
    default: break;
  }
}

std::optional<double> ImportBody::eased(double seconds) const {
  // Nullopt means the change is applied at once, with no easing.
  if (!isVisible() || access.reduceMotion) return std::nullopt;
  return seconds;
}

void ImportBody::placeWaiting(QWidget* where) {
  // With no waiting widget given, there is nothing to place or hide.
  if (!waiting) return;
  if (!where) {
    waiting->hide();
    return;
  }
  // Reparenting and re-adding happen only when the place changes, so repeated redraws in one state
  // never add it to a layout twice.
  if (waiting->parentWidget() != where) {
    waiting->setParent(where);
    if (where == unlockBox) {
      // Same grid cell as the sparkle box, so it stands centred over it; raise() keeps it on top.
      static_cast<QGridLayout*>(unlockBox->layout())->addWidget(waiting, 0, 0, Qt::AlignCenter);
    } else {
      static_cast<QHBoxLayout*>(readButtons->layout())->insertWidget(1, waiting, 1);
    }
  }
  waiting->show();
  waiting->raise();
}

void ImportBody::redraw() {
  const ImportModel& m = *model;
  const Showing showing = m.showing();
  const bool held = m.held();

  paint(title, Theme::ink(scheme));
  paint(tag, Theme::muted(scheme));

  ChoiceCard::Look scanLook;
  scanLook.symbol = Symbols::qrcodeViewfinder;
  scanLook.symbolColour = Theme::accent(scheme);
  scanLook.title = QStringLiteral("Scan the code");
  scanLook.titleColour = Theme::ink(scheme);
  scanLook.note = q(m.scanNote());
  scanLook.trailing = Symbols::chevronRight;
  // The chevron turns to 90 degrees while scanning, and the card dims to 0.45 and is disabled
  // while a tunnel is held.
  scanLook.turn = m.scanning() ? 90 : 0;
  scanLook.opacity = held ? 0.45 : 1;
  scan->setLook(scanLook, scheme, {eased(dimEase), eased(transitionEase)});
  scan->setEnabled(!held);
  scan->setAccessibleName(q(m.scanAccessible()));

  // Both the unlocking box and the camera live in the scanner block; only one of the two is
  // visible at a time.
  const bool scanning = showing == Showing::unlocking || showing == Showing::camera;
  scannerShown->setPresent(scanning, eased(transitionEase));
  unlockBox->setVisible(showing == Showing::unlocking);
  unlockSparkle->setSeed(m.unlockingWalk());
  camera->setVisible(showing == Showing::camera);
  drawRows();

  choicesShown->setPresent(showing == Showing::choices, eased(transitionEase));
  ChoiceCard::Look pasteLook;
  // A refused paste turns the card's symbol and title to the bad colour, drops the trailing symbol
  // and disables the card until the model clears the refusal.
  const bool refused = m.refused().has_value();
  pasteLook.symbol = refused ? Symbols::xmarkSealFill : Symbols::docOnClipboard;
  pasteLook.symbolColour = refused ? Theme::bad(scheme) : Theme::accent(scheme);
  pasteLook.title = q(m.pasteTitle());
  pasteLook.titleColour = refused ? Theme::bad(scheme) : Theme::ink(scheme);
  pasteLook.note = q(m.pasteNote());
  if (!refused) pasteLook.trailing = PlatformWords::pressSymbol;
  pasteLook.trailingSize = 18;
  pasteLook.trailingSemibold = false;
  paste->setLook(pasteLook, scheme);
  paste->setEnabled(!refused);
  paste->setAccessibleName(q(m.pasteAccessible()));

  ChoiceCard::Look makeLook;
  makeLook.symbol = Symbols::squareAndPencil;
  makeLook.symbolColour = Theme::accent(scheme);
  makeLook.title = QStringLiteral("Create self-managed tunnel");
  makeLook.titleColour = Theme::ink(scheme);
  makeLook.note = QStringLiteral("Generates keys and addresses for local and remote sides.");
  makeLook.trailing = Symbols::chevronRight;
  // The sparkle shows only while making, and the card is disabled then so a second press cannot
  // start another.
  if (m.making()) makeLook.sparkle = m.makingWalk();
  make->setLook(makeLook, scheme);
  make->setEnabled(!m.making());

  const bool reading = showing == Showing::linkInHand || showing == Showing::fileInHand;
  readShown->setPresent(reading, eased(transitionEase));
  drawRead();
  // A new tunnel's card opens under the choices: once it stands, the sheet
  // it is in brings it into sight, its Save… with it.
  const bool drafting = showing == Showing::draft;
  // present() is read before setPresent below, so the reveal is scheduled only on the redraw where
  // drafting begins, not on every later one.
  if (drafting && !draftShown->present())
    revealing = Rest::after(timeline, transitionEase, this, [this] {
      if (WindowSheet* sheet = WindowSheet::holding(draft)) sheet->reveal(draft);
    });
  // Leaving the draft drops any reveal still pending.
  if (!drafting) revealing.reset();
  draftShown->setPresent(drafting, eased(transitionEase));
  drawDraft();

  // The waiting widget stands in the unlocking box while unlocking, in the read card while a link
  // or file is opening, and is hidden otherwise.
  if (showing == Showing::unlocking) {
    placeWaiting(unlockBox);
  } else if (reading && m.opening()) {
    placeWaiting(readButtons);
  } else {
    placeWaiting(nullptr);
  }
  // The "Opening…" text shows only when there is no waiting widget to show in its place.
  openingLine->setVisible(reading && m.opening() && !waiting);

  // In the draft the failure shows as a refusal card instead, and while scanning it is not shown
  // at all.
  const bool failing = m.failure().has_value() && showing != Showing::draft && !scanning;
  failureText->setVisible(failing);
  if (failing) failureText->setText(q(*m.failure()));
  paint(failureText, Theme::accent(scheme));

  // When the model does not cancel, this row hides and drawRows adds a Done button under the rows
  // instead.
  bottomRow->setVisible(m.cancels());
  bottom->setText(q(m.bottomTitle()));
  bottom->setAccessibleName(q(m.bottomTitle()));
  bottom->updateGeometry();
}

void ImportBody::drawRows() {
  const ImportModel& m = *model;
  // The rows are rebuilt from the model on every redraw.
  rowsShown->setPresent(!m.added().empty(), eased(transitionEase));
  // Later, not now: a row's button may be what is being pressed.
  while (QLayoutItem* item = rowsColumn->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (m.added().empty()) return;
  // The hidden-count line, when there is one, comes before the shown rows.
  if (m.hiddenCount() > 0) {
    QLabel* hidden = label(Theme::cardNote(), false, rows);
    hidden->setObjectName("hiddenCount");
    hidden->setText(q(m.hiddenLine()));
    paint(hidden, Theme::muted(scheme));
    rowsColumn->addWidget(hidden);
    hidden->show();
  }
  for (const ImportModel::Added& added : m.shownRows()) {
    auto* row = new QWidget(rows);
    row->setObjectName("resultRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // A row with a reason gets the warning mark and colour and a wrapped line with that reason;
    // one without gets the accent checkmark.
    auto* mark = new Glyph(added.why ? Symbols::warningFill : Symbols::checkmarkCircleFill, 15, true, 0, row);
    mark->setColour(added.why ? Theme::warn(scheme) : Theme::accent(scheme));
    line->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* name = label(Theme::tag(), false, row);
    name->setText(q(added.name));
    paint(name, Theme::ink(scheme));
    texts->addWidget(name);
    if (added.why) {
      QLabel* why = label(Theme::cardNote(), true, row);
      why->setText(q(*added.why));
      paint(why, Theme::warn(scheme));
      texts->addWidget(why);
    }
    line->addLayout(texts, 1);
    rowsColumn->addWidget(row);
    row->show();
  }
  if (!m.cancels()) {
    auto* done = new CTA(
        QStringLiteral("Done"), true, [this] { model->closePanel(); }, rows);
    done->setObjectName("rowsDone");
    // Made after any setScheme call, so it takes the scheme here.
    done->setScheme(scheme);
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rowsColumn->addSpacing(4);
    rowsColumn->addWidget(done);
    done->show();
  }
}

void ImportBody::drawRead() {
  const ImportModel& m = *model;
  CardLook look;
  look.sparkling = m.opening();
  read->setLook(look);
  // A file in hand shows the document symbol, a link the seal.
  readSymbol->setSymbol(m.fromFile() ? Symbols::docTextFill : Symbols::checkmarkSealFill);
  readSymbol->setColour(Theme::accent(scheme));
  readTitle->setText(q(m.readTitle()));
  paint(readTitle, Theme::ink(scheme));
  readCloser->setLabel(q(m.readCloseLabel()));
  // Name and id show only once the model has an opened config.
  readDetails->setVisible(m.opened().has_value());
  if (m.opened()) {
    readName->setText(q(ImportModel::configName(*m.opened())));
    readId->setText(Elide::id(q(m.opened()->id)));
  }
  paint(readName, Theme::ink(scheme));
  paint(readId, Theme::muted(scheme));
  paint(openingLine, Theme::muted(scheme));
  readSaver->setVisible(!m.opening());
  // Save is hidden while opening and enabled only with an opened config that is not being kept.
  readSaver->setEnabled(m.opened().has_value() && !m.keeping());
}

void ImportBody::drawDraft() {
  const ImportModel& m = *model;
  draftSymbol->setColour(Theme::accent(scheme));
  paint(draftTitle, Theme::ink(scheme));
  paint(guidance, Theme::muted(scheme));
  // With nothing drafted the side falls back to local, for the picker and the copy label.
  const Side side = m.drafting() ? m.drafting()->side : Side::local;
  picker->setPicked(side == Side::local ? 0 : 1);
  // A fresh box for each side, so each keeps its own undo.
  if (!m.drafting()) {
    delete box;
    box = nullptr;
    boxSide.reset();
  } else if (!box || boxSide != side) {
    delete box;
    box = new CodeBox([this, side](const QString& text) { model->editDraft(side, text.toStdString()); }, {},
                      [this](const QString& words) {
                        model->refusePaste(words.toStdString());
                        // Under the box, where a paste into its top would
                        // leave it unseen.
                        if (refusal) Scrolling::bringIntoView(refusal, 16);
                      },
                      boxFrame);
    box->setObjectName("codeBox");
    boxFrame->layout()->addWidget(box);
    box->show();
    boxSide = side;
  }
  if (box) {
    box->setText(q(m.shownHalf()));
    box->setInk(Theme::ink(scheme));
    box->indicators().setScheme(scheme);
  }
  copier->setLabel(q(ImportModel::copyLabel(side)));
  draftSaver->setEnabled(!m.keeping());

  // The refusal card follows the failure only while drafting; elsewhere the failure line shows it.
  const std::optional<std::string> failure = m.drafting() ? m.failure() : std::nullopt;
  // A card whose words no longer match the failure is removed, so the one below is rebuilt with
  // the new words.
  if (refusal && (!failure || refusal->words() != q(*failure))) {
    // Its own close button may be what is being pressed.
    refusal->hide();
    refusal->deleteLater();
    refusal = nullptr;
  }
  // A new card is made only when none remains, so an unchanged failure keeps its card across
  // redraws.
  if (failure && !refusal) {
    refusal = new RefusalCard(
        q(*failure), [this] { model->dismissFailure(); }, draft, timeline);
    refusal->setScheme(scheme);
    refusalSlot->addWidget(refusal);
    refusal->show();
  }
}
