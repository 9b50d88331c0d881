/*
 * Builds the config editing sheet from a ConfigEditing model and redraws it whenever the model
 * calls back into refresh. Without a purchase the sheet shows a side picker, one framed file
 * editor for the picked side, a note for the remote side and a copy disc. With a purchase it shows
 * four hook rows instead, each with a label, a switch, a framed editor and a veil. refresh
 * rebuilds or updates that face, swaps refusal cards, retitles and enables Save, and retargets the
 * wash tween when the unsaved state flips; a 16 ms timer repaints until the tween settles. The
 * file editor's height follows the viewport of the scroll area found on first show, refitted on
 * queued calls once layouts have run.
 */
#include "config/config_editing_view.hpp"
#include "visual/rest.hpp"

#include "config/config_text_view.hpp"
#include "controls/copy_buttons.hpp"
#include "config/framed_box.hpp"
#include "config/sparkle_box.hpp"
#include "controls/refusal_card.hpp"
#include "visual/fold_fade.hpp"
#include "visual/scrolling.hpp"
#include "visual/pipe_views.hpp"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Every fill and edge in this file goes through this path, with equal x and y radii.
QPainterPath rounded(const QRectF& box, double radius) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  return path;
}

}  // namespace

// Not file-local: the sheet's hook rows, a member of a class the header
// names, hold one.
namespace config_sheet {

// Dims what lies under it toward the sheet's ground, as if it were drawn
// at `opacity`; takes no clicks. (A graphics effect would do the same, but
// effects drawn into an image land off their place.)
class Veil : public QWidget {
 public:
  // Mouse events pass through to the widgets beneath, so the editor under a dimmed hook still
  // takes clicks.
  Veil(double radius, QWidget* parent) : QWidget(parent), radius(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // At opacity 1 there is nothing to dim, so the veil hides; it is raised on each call so it stays
  // above the frame's content.
  void setLook(double shown, ColorScheme scheme) {
    opacity = shown;
    drawnIn = scheme;
    setVisible(opacity < 1);
    raise();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ground = Theme::ground(drawnIn);
    // Alpha is the complement of the opacity: 0.3 paints the ground at alpha 0.7, so the content
    // shows through at about 30%.
    ground.setAlphaF(float(1 - opacity));
    p.fillPath(rounded(QRectF(rect()), radius), ground);
  }

 private:
  double radius;
  double opacity = 1;
  ColorScheme drawnIn = ColorScheme::light;
};

}  // namespace config_sheet
using config_sheet::Veil;

namespace {

// The prominent Save button, tinted go.
class SaveButton : public QAbstractButton {
 public:
  explicit SaveButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(Theme::cardNote());
    setCursor(Qt::PointingHandCursor);
  }
  void setScheme(ColorScheme scheme) {
    drawnIn = scheme;
    update();
  }
  // The width is the wider of the two titles plus 28 px of padding, so a 40 px title gives 68; the
  // height stays 28.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // Room for the longer title, so the button keeps its width as it changes.
    const double words = std::max(metrics.horizontalAdvance(QStringLiteral("Save\u2026")),
                                  metrics.horizontalAdvance(text()));
    return QSize(int(std::ceil(words + 28)), 28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled button keeps its colours and is drawn at 40% opacity.
    p.setOpacity(isEnabled() ? 1 : 0.4);
    p.fillPath(rounded(QRectF(rect()), 7), Theme::go(drawnIn));
    p.setPen(Theme::goInk(drawnIn));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  ColorScheme drawnIn = ColorScheme::light;
};

}  // namespace

// --- SegmentedPicker.

SegmentedPicker::SegmentedPicker(QStringList titles, std::function<void(int)> picked, QWidget* parent)
    : QWidget(parent), titles(std::move(titles)), onPick(std::move(picked)) {
  setFont(Theme::cardNote());
  setCursor(Qt::PointingHandCursor);
  // The size is fixed at pickerWidth by 26, however long the titles are.
  setFixedSize(sizeHint());
}

void SegmentedPicker::setPicked(int index) {
  // Picking the index already shown neither stores it nor repaints.
  if (index == current) return;
  current = index;
  update();
}

void SegmentedPicker::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

int SegmentedPicker::segmentAt(double x) const {
  // With no titles the division below would be by zero, so this returns -1, which the release
  // handler ignores.
  if (titles.isEmpty()) return -1;
  // Segments are equal in width. At 160 px with two titles, x = 100 gives int(100 / 80) = 1, and
  // the clamp turns x = 160 (index 2) into the last segment.
  const int index = int(x / (double(width()) / titles.size()));
  return std::clamp(index, 0, int(titles.size()) - 1);
}

QSize SegmentedPicker::sizeHint() const { return QSize(int(ConfigEditingView::pickerWidth), 26); }

void SegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the widget counts, so dragging off cancels a press; current is left
  // alone until the owner calls setPicked.
  if (!rect().contains(event->position().toPoint())) return;
  const int index = segmentAt(event->position().x());
  if (index >= 0 && onPick) onPick(index);
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px edge on whole pixels.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.fillPath(rounded(box, 7), Theme::card(drawnIn));
  p.setPen(QPen(Theme::cardEdge(drawnIn), 1));
  p.drawPath(rounded(box, 7));
  // The max with 1 keeps the segment width finite when there are no titles.
  const double segment = box.width() / std::max<qsizetype>(1, titles.size());
  for (int i = 0; i < titles.size(); ++i) {
    const QRectF cell(box.left() + segment * i, box.top(), segment, box.height());
    if (i == current) {
      // The picked cell is filled 2 px inside its segment, at radius 5 within the outer radius of
      // 7.
      p.fillPath(rounded(cell.adjusted(2, 2, -2, -2), 5), Theme::accent(drawnIn));
      p.setPen(Theme::accentInk(drawnIn));
    } else {
      p.setPen(Theme::ink(drawnIn));
    }
    p.drawText(cell, Qt::AlignCenter, titles[i]);
  }
}

// --- The sheet.

struct ConfigEditingView::HookRow {
  // Pointers into one hook row's widgets, owned by their Qt parents; the struct only lets a row be
  // found again by index.
  QLabel* label;
  SmallSwitch* toggle;
  FramedBox* frame;
  Veil* dim;
  ConfigTextView* editor;
};

ConfigEditingView::ConfigEditingView(ConfigEditing::Store store, const Proto::TunnelState& tunnel,
                                     std::vector<Syntax::Clash> clashes, ConfigEditing::Row row, QWidget* parent,
                                     Motion::Timeline& timeline, CopyOutside copying)
    : QWidget(parent), timeline(timeline), frames(new QTimer(this)) {
  // The model reports each change through this callback, so any model change reruns refresh.
  sheet = std::make_unique<ConfigEditing>(std::move(store), tunnel, std::move(clashes), std::move(row),
                                          [this] { refresh(); });
  // The timer runs only while the wash moves. Each tick stops it once the tween has ended, then
  // still updates once so the settled level gets drawn.
  frames->setInterval(16);
  Rest::framesOf(frames, this);
  connect(frames, &QTimer::timeout, this, [this] {
    if (!wash.running(this->timeline.now())) frames->stop();
    update();
  });

  column = new QVBoxLayout(this);
  // The margins are bleed on every side, so the wash painted over the whole rect reaches that far
  // past the content.
  column->setContentsMargins(int(bleed), int(bleed), int(bleed), int(bleed));
  column->setSpacing(int(spacing));
  column->setAlignment(Qt::AlignTop);

  // Without a purchase the sheet edits files per side; the picker, the far note and the copy disc
  // exist only then and are null otherwise.
  if (!sheet->purchased()) {
    QStringList titles;
    for (ConfigEditing::Side side : ConfigEditing::sides) titles << ConfigEditing::title(side);
    sidePicker = new SegmentedPicker(
        titles, [this](int index) { sheet->pick(ConfigEditing::sides[std::size_t(index)]); }, this);
    column->addWidget(sidePicker, 0, Qt::AlignLeft);
  }

  face = new QWidget(this);
  faceColumn = new QVBoxLayout(face);
  faceColumn->setContentsMargins(0, 0, 0, 0);
  faceColumn->setSpacing(10);
  column->addWidget(face);
  if (!sheet->purchased()) {
    farNote = new QLabel(ConfigEditing::farNote, face);
    farNote->setWordWrap(true);
    farNote->setFont(Theme::cardNote());
    faceColumn->addWidget(farNote);
  }

  foot = new QWidget(this);
  // foot holds the refusal slot and the Save row, so a refusal can bring both into view together.
  Scrolling::revealWhole(foot);
  auto* footColumn = new QVBoxLayout(foot);
  footColumn->setContentsMargins(0, 0, 0, 0);
  footColumn->setSpacing(int(spacing));
  column->addWidget(foot);
  refusalSlot = new QVBoxLayout();
  refusalSlot->setContentsMargins(0, 0, 0, 0);
  footColumn->addLayout(refusalSlot);

  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(14);
  if (!sheet->purchased()) {
    // The copy text is read through the lambda at copy time, not captured now.
    disc = new CopyDisc([this] { return sheet->copyText(); }, sheet->copyLabel(), true, this, std::move(copying));
    bottom->addWidget(disc, 0, Qt::AlignVCenter);
  }
  bottom->addStretch(1);
  saver = new SaveButton(this);
  Scrolling::markMainAction(saver, this);
  // Save only asks the model; the model's callback then refreshes the button's title and enabled
  // state.
  connect(saver, &QAbstractButton::clicked, this, [this] { sheet->save(); });
  bottom->addWidget(saver, 0, Qt::AlignVCenter);
  footColumn->addLayout(bottom);

  // setScheme clears the face and calls refresh, which builds the first face.
  setScheme(scheme);
}

ConfigEditingView::~ConfigEditingView() = default;

void ConfigEditingView::showEvent(QShowEvent*) {
  // The host search runs only while host is null. host is a QPointer, so if the area is destroyed
  // the next show searches again.
  sheet->appear();
  if (!host) {
    for (QWidget* each = parentWidget(); each; each = each->parentWidget()) {
      // This walks up to the ancestor that is a scroll area's own viewport, then watches that
      // viewport's resizes to refit.
      if (auto* area = qobject_cast<QAbstractScrollArea*>(each->parentWidget()); area && area->viewport() == each) {
        host = area;
        area->viewport()->installEventFilter(this);
        break;
      }
    }
  }
  fitEditor();
}

void ConfigEditingView::resizeEvent(QResizeEvent*) {
  // What comes and goes around the editor (a refusal easing in, a hooks
  // face) changes the room it may take: once the turn's layouts are done.
  if (host)
    QMetaObject::invokeMethod(
        this, [this] { fitEditor(); }, Qt::QueuedConnection);
}

// Without a host, room stays empty. around is everything in the part except the frame: a 520 px
// part with a 360 px frame gives 160.
void ConfigEditingView::fitEditor() {
  QWidget* frame = fileView ? fileView->parentWidget() : nullptr;
  // With no file editor (the hooks face, or still loading) there is nothing to fit.
  if (!frame) return;
  std::optional<double> room;
  if (host) room = host->viewport()->height() - FoldFade::least;
  // All that the part revealed with the editor holds besides it.
  const QWidget* part = parentWidget() ? parentWidget() : this;
  const double around = part->height() - frame->height();
  const int height = int(ConfigEditing::fileHeight(room, around, fileHeight, leastFileHeight));
  // The height is set only when it changes. The resize that follows queues another fit, which then
  // finds nothing to change and stops.
  if (height != frame->height()) frame->setFixedHeight(height);
}

void ConfigEditingView::setScheme(ColorScheme newScheme) {
  scheme = newScheme;
  if (sidePicker) sidePicker->setScheme(scheme);
  if (disc) disc->setScheme(scheme);
  // saver is declared as a QAbstractButton but is always built as a SaveButton, so this cast
  // holds.
  static_cast<SaveButton*>(saver)->setScheme(scheme);
  if (farNote) {
    QPalette palette = farNote->palette();
    palette.setColor(QPalette::WindowText, Theme::muted(scheme));
    farNote->setPalette(palette);
  }
  if (refusal) refusal->setScheme(scheme);
  // Editors, frames and placeholders take the scheme as they are rebuilt.
  clearFace();
  refresh();
}

// Read from the tween at the timeline's current time, the same way paintEvent reads it.
double ConfigEditingView::washLevel() const { return wash.value(timeline.now()); }

ConfigTextView* ConfigEditingView::hookEditor(int index) const {
  // An index out of range gives null, as does any index before the hooks have loaded.
  return index >= 0 && std::size_t(index) < hookRows.size() ? hookRows[std::size_t(index)]->editor : nullptr;
}

SmallSwitch* ConfigEditingView::hookSwitch(int index) const {
  return index >= 0 && std::size_t(index) < hookRows.size() ? hookRows[std::size_t(index)]->toggle : nullptr;
}

void ConfigEditingView::clearFace() {
  for (auto& row : hookRows) delete row->label->parentWidget();
  hookRows.clear();
  // Deleting the frame also deletes the editor it parents.
  if (fileView) delete fileView->parentWidget();
  fileView = nullptr;
  // With no side recorded, the next refreshFileFace builds a fresh editor.
  fileSide.reset();
  delete placeholder;
  placeholder = nullptr;
}

QWidget* ConfigEditingView::framed(QWidget* content, double radius, double height, QWidget* parent) {
  auto* frame = new FramedBox(radius, parent);
  frame->setScheme(scheme);
  // The editors' words stand on the box's fill alone, the wash as it is
  // now between the card and the plate; repainted with the view as the
  // wash comes and goes.
  frame->setFill([this] { return ConfigEditing::editorGround(scheme, wash.value(timeline.now())); });
  frame->setFixedHeight(int(height));
  // Reparenting into the frame and adding it to the frame's layout makes the frame its owner.
  content->setParent(frame);
  frame->layout()->addWidget(content);
  return frame;
}

QWidget* ConfigEditingView::loading(double height) {
  // The sparkle is parented to face; the caller adds it to faceColumn and keeps it as placeholder.
  auto* sparkle = new SparkleBox(sheet->walk(), timeline, face);
  sparkle->setScheme(scheme);
  sparkle->setFixedHeight(int(height));
  return sparkle;
}

ConfigTextView::Inputs ConfigEditingView::editorInputs(const QString& text, const QString& disk,
                                                       std::function<void(const QString&)> set,
                                                       std::vector<Syntax::Clash> clashes,
                                                       std::optional<QString> placeholderText) {
  ConfigTextView::Inputs in;
  in.text = text;
  in.setText = std::move(set);
  in.disk = disk;
  in.tint = sheet->tint(scheme);
  // The edge fades fade from the box's fill once the wash has settled.
  in.ground = ConfigEditing::editorGround(scheme, sheet->unsaved() ? 1 : 0);
  in.grounds = ConfigEditing::editorGrounds(scheme);
  in.clashes = std::move(clashes);
  in.placeholder = std::move(placeholderText);
  in.escape = [this] { sheet->close(); };
  in.refuse = [this](const QString& words) {
    sheet->refuse(words);
    // The card sits under the editor, out of sight of a paste into the
    // top of a long config until it is brought into view: with the whole
    // sheet, Save… too, which the editor leaves room for.
    if (refusal) Scrolling::bringIntoView(parentWidget() ? parentWidget() : this, int(spacing) - 2);
  };
  in.save = [this] { sheet->save(); };
  in.scheme = scheme;
  return in;
}

ConfigTextView* ConfigEditingView::makeEditor(const QString& text, const QString& disk, bool hook,
                                              std::function<void(const QString&)> set,
                                              std::vector<Syntax::Clash> clashes,
                                              std::optional<QString> placeholderText) {
  return new ConfigTextView(editorInputs(text, disk, std::move(set), std::move(clashes), std::move(placeholderText)),
                            hook);
}

void ConfigEditingView::refresh() {
  // Index 0 is the local side; any other side shows as 1.
  if (sidePicker) sidePicker->setPicked(sheet->side() == ConfigEditing::Side::local ? 0 : 1);
  if (sheet->purchased()) {
    refreshHooksFace();
  } else {
    refreshFileFace();
  }
  refreshRefusal();
  if (disc) disc->setLabel(sheet->copyLabel());
  saver->setText(sheet->saveTitle());
  saver->setEnabled(sheet->saveEnabled());
  // The size hint depends on the title, so the layout is asked to recheck the button's width.
  saver->updateGeometry();
  const bool unsaved = sheet->unsaved();
  // The tween is retargeted only when unsaved flips, so repeated refreshes do not restart it.
  if (unsaved != wasUnsaved) {
    wasUnsaved = unsaved;
    wash.set(unsaved ? 1 : 0, timeline.now(), Motion::Curve::easeOut(ConfigEditing::settles));
    frames->start();
  }
  update();
}

void ConfigEditingView::refreshFileFace() {
  const ConfigEditing::Side side = sheet->side();
  // The far note shows only on the remote side.
  farNote->setVisible(side == ConfigEditing::Side::remote);
  const std::optional<ConfigEditing::Draft>& draft = sheet->draft(side);
  if (!draft) {
    // With no draft yet, any editor is dropped and a single sparkle is shown until the draft
    // arrives.
    if (fileView) clearFace();
    if (!placeholder) {
      placeholder = loading(fileHeight);
      faceColumn->addWidget(placeholder);
    }
    return;
  }
  // On the same side the editor is updated in place, which keeps its undo, caret and scroll.
  if (fileView && fileSide == side) {
    ConfigTextView::Inputs in = editorInputs(
        draft->text, draft->disk, [this, side](const QString& text) { sheet->edit(side, text); }, sheet->clashes(side),
        std::nullopt);
    fileView->setInputs(std::move(in));
    return;
  }
  // A new editor for each side, so nothing of one side's editing (undo,
  // caret, scroll) carries into the other.
  clearFace();
  fileSide = side;
  fileView = makeEditor(
      draft->text, draft->disk, false, [this, side](const QString& text) { sheet->edit(side, text); },
      sheet->clashes(side), std::nullopt);
  faceColumn->addWidget(framed(fileView, 12, fileHeight, face));
  // The fit is queued so it measures the frame after the new widgets have been laid out.
  QMetaObject::invokeMethod(
      this, [this] { fitEditor(); }, Qt::QueuedConnection);
}

void ConfigEditingView::refreshHooksFace() {
  const std::optional<ConfigEditing::Hooks>& hooks = sheet->hooks();
  // While the hooks load, a sparkle of hooksLoadingHeight holds their place.
  if (!hooks) {
    if (!placeholder) {
      placeholder = loading(hooksLoadingHeight);
      faceColumn->addWidget(placeholder);
    }
    return;
  }
  if (placeholder) {
    delete placeholder;
    placeholder = nullptr;
  }
  const std::array<QString, 4> disk = hooks->diskValues();
  // The rows are built once, one per hook key; later refreshes only update them.
  if (hookRows.empty()) {
    for (int index = 0; index < 4; ++index) {
      auto* rowWidget = new QWidget(face);
      auto* row = new QHBoxLayout(rowWidget);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(int(spacing));
      row->setAlignment(Qt::AlignTop);
      auto* labels = new QWidget(rowWidget);
      labels->setFixedWidth(int(hookLabelWidth));
      auto* labelColumn = new QVBoxLayout(labels);
      labelColumn->setContentsMargins(0, 0, 0, 0);
      labelColumn->setSpacing(6);
      labelColumn->setAlignment(Qt::AlignTop | Qt::AlignLeft);
      auto* label = new QLabel(Syntax::hookLabel(Syntax::hookKeys[std::size_t(index)]), labels);
      label->setFont(Theme::mono());
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, Theme::ink(scheme));
      label->setPalette(palette);
      // The switch reports to the model; the model decides, and its refresh sets the switch
      // through setOn below.
      auto* toggle = new SmallSwitch([this, index](bool on) { sheet->setArmed(index, on); }, labels);
      toggle->setScheme(scheme);
      toggle->setTint(sheet->tint(scheme));
      labelColumn->addWidget(label);
      labelColumn->addWidget(toggle);
      row->addWidget(labels, 0, Qt::AlignTop);
      ConfigTextView* editor = makeEditor(
          hooks->values[std::size_t(index)], disk[std::size_t(index)], true,
          [this, index](const QString& text) { sheet->editHook(index, text); }, {},
          ConfigEditing::hookPlaceholder(index));
      auto* frame = static_cast<FramedBox*>(framed(editor, 10, hookHeight, rowWidget));
      auto* dim = new Veil(10, frame);
      // The frame's resizes are filtered so its veil keeps the frame's size.
      frame->installEventFilter(this);
      row->addWidget(frame, 1);
      faceColumn->addWidget(rowWidget);
      hookRows.push_back(std::make_unique<HookRow>(HookRow{label, toggle, frame, dim, editor}));
    }
  }
  for (int index = 0; index < 4; ++index) {
    HookRow& row = *hookRows[std::size_t(index)];
    const bool armed = hooks->armed[std::size_t(index)];
    row.toggle->setOn(armed);
    // The veil is sized here too, in case the frame has not resized since it was built.
    row.dim->setGeometry(row.frame->rect());
    row.dim->setLook(ConfigEditing::hookOpacity(armed), scheme);
    ConfigTextView::Inputs in = editorInputs(
        hooks->values[std::size_t(index)], disk[std::size_t(index)],
        [this, index](const QString& text) { sheet->editHook(index, text); }, {},
        ConfigEditing::hookPlaceholder(index));
    row.editor->setInputs(std::move(in));
  }
}

void ConfigEditingView::refreshRefusal() {
  const std::optional<QString>& words = sheet->refused();
  // The same words, or none both times, leave the cards as they are.
  if (words == refusalWords) return;
  refusalWords = words;
  if (refusal) {
    // The old card withdraws with an animation. It is counted until it has gone, because it holds
    // its room in the layout until then.
    RefusalCard* leaving = refusal;
    refusal = nullptr;
    ++leavingCards;
    leaving->withdraw([this, leaving] {
      leaving->deleteLater();
      // When the last leaving card is gone and a new card waits, the foot is revealed now.
      if (--leavingCards == 0 && footWaiting) revealFoot();
    });
  }
  // When the words are cleared, the old card leaves and nothing replaces it.
  if (!words) return;
  refusal = new RefusalCard(
      *words, [this] { sheet->dismiss(); }, this, timeline);
  refusal->setScheme(scheme);
  refusalSlot->addWidget(refusal);
  refusal->present();
  // The editor makes room for the card, once the card is laid.
  QMetaObject::invokeMethod(
      this, [this] { fitEditor(); }, Qt::QueuedConnection);
  // The card comes in over Save…, pushing it down, perhaps past the fold:
  // both are brought into sight, before what lies above them; once a card
  // on its way out, which holds its room till then, has gone.
  footWaiting = true;
  // If no card is leaving, the reveal happens now; otherwise the withdraw callback above does it.
  if (leavingCards == 0) revealFoot();
}

void ConfigEditingView::revealFoot() {
  footWaiting = false;
  // If the card was dismissed before this runs, there is nothing to bring into view.
  if (refusal) Scrolling::bringIntoView(foot, int(spacing) - 2);
}

bool ConfigEditingView::eventFilter(QObject* watched, QEvent* event) {
  // A viewport resize refits at once rather than queued, since the viewport's new height is
  // already set.
  if (host && watched == host->viewport() && event->type() == QEvent::Resize) fitEditor();
  // A hook's veil keeps to its frame as the row is laid out.
  if (event->type() == QEvent::Resize) {
    for (auto& row : hookRows) {
      if (row->frame == watched) row->dim->setGeometry(row->frame->rect());
    }
  }
  // Events are never consumed; every event goes on to its target.
  return QWidget::eventFilter(watched, event);
}

void ConfigEditingView::paintEvent(QPaintEvent*) {
  const double level = wash.value(timeline.now());
  // At level 0 the wash is gone and nothing is painted.
  if (level <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(level);
  // The wash covers the whole rect, bleed margins included, at radius 14.
  p.fillPath(rounded(QRectF(rect()), 14), ConfigEditing::wash(scheme));
}
