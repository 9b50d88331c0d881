/*
 * Paints the passphrase screens' word grids. NewWords shows the freshly drawn words as read-only
 * MintedCells with Regenerate, Copy and Confirm actions. Confirmation lays the same positions out
 * again: it swaps the two editable AskedCells into the slots the flow asks for and keeps blurred
 * UnaskedCells everywhere else. Both read all their state from PassphraseFlow and redraw through
 * draw(scheme), while buttons and field bindings report back to the flow. Shared helpers keep the
 * number column, word box and cell shape the same across both grids.
 */
#include "passphrase/word_lists.hpp"
#include "visual/rest.hpp"

#include <algorithm>

#include "controls/buttons.hpp"
#include "passphrase/tone_colours.hpp"
#include "visual/blur.hpp"
#include "visual/platform.hpp"
#include "visual/scrolling.hpp"
#include "visual/symbol_names.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The width reserved for the position numeral; AskedCell's label uses the same width.
constexpr double numberWidth = 18;
// Matches a WordCell's height (the field's line plus padding above and below), so drawn cells and
// editable cells line up in the confirmation grid.
constexpr double cellHeight = Theme::wordLine + 2 * Theme::wordPadV;

// The number column of a cell, trailing-aligned in its 18 points.
void paintNumber(QPainter& painter, const QRectF& cell, int position, const QColor& colour) {
  painter.setFont(Theme::meta());
  painter.setPen(colour);
  // The numeral starts after the cell's horizontal padding and is right-aligned within its column,
  // so 1 and 12 end at the same edge.
  const QRectF box(cell.left() + Theme::wordPadH, cell.top(), numberWidth, cell.height());
  painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(position + 1));
}

QRectF wordBox(const QRectF& cell) {
  // Word text starts after the padding, the numeral column and an 8-point gap. This matches
  // WordCell's 8-point layout spacing, so a painted word sits where an AskedCell's field does.
  const double left = cell.left() + Theme::wordPadH + numberWidth + 8;
  return QRectF(left, cell.top(), cell.right() - Theme::wordPadH - left, cell.height());
}

void paintSolidCell(QPainter& painter, const QRectF& cell, const QColor& fill, const std::optional<QColor>& edge) {
  QPainterPath shape;
  shape.addRoundedRect(cell, Theme::wordRadius, Theme::wordRadius);
  painter.fillPath(shape, fill);
  if (edge) {
    QPainterPath inner;
    // Inset by half a point, so the 1-point pen lies fully inside the filled shape.
    inner.addRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), Theme::wordRadius - 0.5, Theme::wordRadius - 0.5);
    painter.setPen(QPen(*edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);
  }
}

QGridLayout* twoColumns() {
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return grid;
}

}  // namespace

// ---- the drawn words -------------------------------------------------------

MintedCell::MintedCell(int position, QWidget* parent) : QWidget(parent), position(position) {
  // The cell stretches across its column but keeps the fixed height its sizeHint gives.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumWidth(10);
}

void MintedCell::draw(const QString& word, ColorScheme value) {
  // Skips the accessible-name update and the repaint when neither the word nor the scheme changed.
  if (word == shown && value == scheme) return;
  shown = word;
  scheme = value;
  // The accessible name reads the position and then the word, for example "3 apple" for position
  // 2.
  setAccessibleName(QString::number(position + 1) + QLatin1Char(' ') + word);
  update();
}

QSize MintedCell::sizeHint() const { return QSize(160, int(cellHeight)); }

void MintedCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF cell(rect());
  paintSolidCell(painter, cell, Theme::solidCard(scheme), std::nullopt);
  paintNumber(painter, cell, position, Theme::muted(scheme));
  painter.setFont(Theme::cardTitle());
  painter.setPen(Theme::ink(scheme));
  painter.drawText(wordBox(cell), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

NewWords::NewWords(PassphraseFlow& flow, QWidget* parent, Motion::Timeline& timeline, Motion::Access access)
    : QWidget(parent), flow(flow), redrawsFelt(flow.redraws()), copiesFelt(flow.copies()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QGridLayout* grid = twoColumns();
  for (int p = 0; p < PassphraseFlow::words; ++p) {
    auto* cell = new MintedCell(p, this);
    grid->addWidget(cell, p / 2, p % 2);
    cells.push_back(cell);
  }
  column->addLayout(grid);
  actionRow = new QWidget(this);
  auto* actions = new QHBoxLayout(actionRow);
  actions->setContentsMargins(0, 2, 0, 0);
  actions->setSpacing(8);
  again = new RoundIcon(
      Symbols::arrowClockwise, QStringLiteral("Regenerate"), false, [&flow] { flow.regeneratePressed(); }, actionRow);
  copying = new RoundIcon(
      Symbols::docOnDoc, QStringLiteral("Copy"), false, [&flow] { flow.copyPressed(); }, actionRow);
  // Each disc carries its label as a caption; the copy disc keeps the width
  // of its wider face, so "Copied" moves nothing beside it.
  again->setCaptioned(true);
  copying->setCaptioned(true);
  // The larger of the two caption widths is taken, whichever label is wider.
  copying->setFixedWidth(
      std::max(RoundIcon::captionedWidth(QStringLiteral("Copy")), RoundIcon::captionedWidth(QStringLiteral("Copied"))));
  asking = new CTA(
      QStringLiteral("Confirm…"), true, [&flow] { flow.askPressed(); }, actionRow);
  Scrolling::markMainAction(asking);
  face = new Fade(copying, timeline, access);
  actions->addWidget(again);
  actions->addWidget(copying);
  actions->addStretch(1);
  actions->addSpacing(8);
  actions->addWidget(asking);
  column->addWidget(actionRow);
}

void NewWords::draw(ColorScheme scheme) {
  const auto& minted = flow.minted();
  for (int p = 0; p < int(cells.size()); ++p) {
    // Cells past the end of the minted list are hidden and cleared, so a shorter list shows fewer
    // boxes.
    const bool drawn = std::size_t(p) < minted.size();
    cells[std::size_t(p)]->setVisible(drawn);
    cells[std::size_t(p)]->draw(drawn ? QString::fromStdString(minted[std::size_t(p)]) : QString(), scheme);
  }
  again->setScheme(scheme);
  copying->setScheme(scheme);
  // The face is set again on every draw; the checkmark face shows for as long as flow.copied()
  // holds.
  if (flow.copied()) copying->setFace(Symbols::checkmark, QStringLiteral("Copied"), true);
  else copying->setFace(Symbols::docOnDoc, QStringLiteral("Copy"), false);
  if (flow.copied() != showingCopied) {
    showingCopied = flow.copied();
    // Runs only when the copied state flips. The fade is first set to level 0 without an ease
    // value, then to level 1 with faceEase.
    face->setLevel(0, std::nullopt);
    face->setLevel(1, faceEase);
  }
  if (flow.redraws() != redrawsFelt) {
    redrawsFelt = flow.redraws();
    // Fires once per draw in which the regeneration count has moved, however many regenerations it
    // moved by.
    PlatformFeedback::impact();
  }
  if (flow.copies() != copiesFelt) {
    copiesFelt = flow.copies();
    // Copies are tracked by counter in the same way, so a repeated copy also fires again.
    PlatformFeedback::landed();
  }
  asking->setScheme(scheme);
}

// ---- the confirmation grid ---------------------------------------------------

UnaskedCell::UnaskedCell(int position, QWidget* parent) : QWidget(parent), position(position) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumWidth(10);
  // One element, without its word.
  setAccessibleName(QString::number(position + 1));
}

void UnaskedCell::draw(const QString& word, ColorScheme value) {
  // hidden holds the real word, which is painted only through the blur.
  if (word == hidden && value == scheme) return;
  hidden = word;
  scheme = value;
  update();
}

QSize UnaskedCell::sizeHint() const { return QSize(160, int(cellHeight)); }

void UnaskedCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF cell(rect());
  QPainterPath shape;
  shape.addRoundedRect(cell, Theme::wordRadius, Theme::wordRadius);
  // Clipping to the rounded shape keeps the blurred text from spreading past the corners.
  painter.setClipPath(shape);
  paintSolidCell(painter, cell, Theme::solidCard(scheme), Theme::cardEdge(scheme));
  paintNumber(painter, cell, position, Theme::muted(scheme));
  const QRectF box = wordBox(cell);
  const QString word = hidden;
  const QColor ink = Theme::ink(scheme);
  // The word and ink are captured into the picture callback, and Blur::drawBlurred paints it over
  // the word box instead of drawing it directly.
  Blur::drawBlurred(painter, box, blur, [&](QPainter& picture) {
    picture.setFont(Theme::cardTitle());
    picture.setPen(ink);
    picture.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, word);
  });
}

AskedCell::AskedCell(PassphraseFlow& flow, int index, QWidget* parent, Motion::Timeline& timeline,
                     Motion::Access access)
    : WordCell(parent, timeline), flow(flow), timeline(timeline), access(access) {
  // A 16 ms timer repaints the numeral while its colour eases; paintNumber starts and stops it.
  numberFrames.setInterval(16);
  Rest::framesOf(&numberFrames, this);
  // The timer drives only the numeral's colour; the edge and wash ease through WordCell's own
  // frame clock.
  connect(&numberFrames, &QTimer::timeout, this, [this] { paintNumber(); });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  numeral = new QLabel(this);
  numeral->setFont(Theme::meta());
  numeral->setFixedWidth(int(numberWidth));
  numeral->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The binding points this field at the flow's asking index and asked-word handlers rather than
  // at a WordGrid, but uses the same letters filter.
  WordField::Binding binding{
      .focused = [&flow] { return flow.asking(); },
      .setFocused = [&flow](std::optional<int> box) { flow.setAsking(box); },
      .edited = [&flow, index](const QString& text) { flow.askedChanged(index, text.toStdString()); },
      .submit = [&flow, index] { flow.askedReturn(index); },
      .spread = [&flow, index](const std::vector<std::string>& parts) { flow.askedSpread(index, parts); },
      .accepts = [](std::string_view text) { return WordGrid::mayHold(text); },
      .refused = [&flow](const QString& words) { flow.pasteRefused(words); },
  };
  // Only the second asked box (index 1) is last. So Return ends editing there, and Tab from it
  // falls through to normal focus movement.
  box = new WordField(index, QString(), index == 1, std::move(binding), this);
  box->setObjectName(QStringLiteral("asked-%1").arg(index));
  box->setFixedHeight(int(Theme::wordLine));
  box->setMinimumWidth(10);
  // layout() is WordCell's horizontal layout, so the numeral and the field sit side by side inside
  // the cell's padding.
  layout()->addWidget(numeral);
  layout()->addWidget(box);
}

void AskedCell::draw(int position, const PassphraseLook::ConfirmCell& look, ColorScheme scheme) {
  const QColor tint = toneColour(look.tint, scheme);
  setFill(Theme::card(scheme));
  setEdge(tint, 1.5);
  QColor wash = Theme::bad(scheme);
  // The wash is fully transparent unless the look marks the word astray, and setWash eases between
  // the two.
  wash.setAlphaF(look.astray ? float(Confirmation::washOpacity) : 0.f);
  setWash(wash);
  numeral->setText(QString::number(position + 1));
  // access.reduceMotion is passed with the ease, alongside the same 0.15 s duration the edge uses.
  numberInk.set(tint, timeline.now(), WordCell::ease, access.reduceMotion);
  // Painted once now; while the colour is still easing, paintNumber starts the timer that keeps it
  // going.
  paintNumber();
  box->setPlaceholderText(look.placeholder);
  box->setPlaceholderColour(Theme::muted(scheme));
  // The box shows the flow's stored entry for slot look.index, the asked slot, not the grid
  // position.
  const std::string& typed = flow.back()[std::size_t(look.index)];
  // An astray word's text takes the bad colour; otherwise it takes the normal ink.
  box->refresh(QString::fromStdString(typed), look.astray ? Theme::bad(scheme) : Theme::ink(scheme));
}

void AskedCell::paintNumber() {
  const double now = timeline.now();
  paintLabel(numeral, numberInk.at(now));
  // The timer stops when the ease ends, and is started only if it is not already active, so
  // repeated draws do not restart it.
  if (!numberInk.running(now)) numberFrames.stop();
  else if (!numberFrames.isActive()) numberFrames.start();
}

Confirmation::Confirmation(PassphraseFlow& flow, QWidget* parent, Motion::Timeline& timeline, Motion::Access access)
    : QWidget(parent), flow(flow) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  grid = twoColumns();
  // There are exactly two asked cells, and every position also gets an unasked cell, so any pair
  // of positions can be asked.
  for (int i = 0; i < 2; ++i) askedCells[std::size_t(i)] = new AskedCell(flow, i, this, timeline, access);
  for (int p = 0; p < PassphraseFlow::words; ++p) unaskedCells.push_back(new UnaskedCell(p, this));
  column->addLayout(grid);
  actionRow = new QWidget(this);
  auto* actions = new QHBoxLayout(actionRow);
  actions->setContentsMargins(0, 2, 0, 0);
  actions->setSpacing(18);
  revealing = new TextButton(
      QStringLiteral("Reveal…"), [&flow] { flow.revealPressed(); }, actionRow, timeline);
  confirming = new CTA(
      QStringLiteral("Confirm…"), true, [&flow] { flow.confirmPressed(); }, actionRow);
  Scrolling::markMainAction(confirming);
  actions->addWidget(revealing);
  actions->addStretch(1);
  actions->addWidget(confirming);
  column->addWidget(actionRow);
}

void Confirmation::draw(ColorScheme scheme) {
  const auto& minted = flow.minted();
  // The grid is laid out again only when the asked positions change; other draws only repaint the
  // cells.
  if (placed != flow.asked()) {
    placed = flow.asked();
    while (grid->count() > 0) delete grid->takeAt(0);
    // Both asked cells are hidden first; the loop below shows only those the looks place.
    for (AskedCell* cell : askedCells) cell->hide();
    for (int p = 0; p < PassphraseFlow::words; ++p) {
      const auto look = PassphraseLook::confirmCell(flow, p);
      // An asked position takes the asked cell for its slot and hides the unasked cell there. For
      // example, if positions 3 and 9 are asked, those two slots hold the editable cells.
      QWidget* cell = look.asked ? static_cast<QWidget*>(askedCells[std::size_t(look.index)])
                                 : static_cast<QWidget*>(unaskedCells[std::size_t(p)]);
      unaskedCells[std::size_t(p)]->setVisible(!look.asked);
      cell->show();
      grid->addWidget(cell, p / 2, p % 2);
    }
  }
  for (int p = 0; p < PassphraseFlow::words; ++p) {
    const auto look = PassphraseLook::confirmCell(flow, p);
    // A position with no minted word yet draws as empty text.
    const QString word = std::size_t(p) < minted.size() ? QString::fromStdString(minted[std::size_t(p)]) : QString();
    if (look.asked) askedCells[std::size_t(look.index)]->draw(p, look, scheme);
    else unaskedCells[std::size_t(p)]->draw(word, scheme);
  }
  revealing->setScheme(scheme);
  confirming->setScheme(scheme);
  // Confirm stays disabled until the flow reports that both asked words are right.
  confirming->setEnabled(flow.bothRight());
}
