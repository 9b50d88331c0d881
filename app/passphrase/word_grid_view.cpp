/*
 * Puts the word grid on screen. WordCell paints a rounded card whose edge and wash colours ease
 * over a timeline. WordGridView builds one cell and one WordField per grid word in two columns and
 * wires each field's Binding to the WordGrid. Colours flow one way: refresh reads each word's
 * tones from the grid and pushes fill, edge and text into the cells and fields.
 */
#include "passphrase/word_grid_view.hpp"

#include "visual/scrolling.hpp"
#include "visual/theme.hpp"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

WordCell::WordCell(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), frames(this, [this] {
        const double now = this->timeline.now();
        return edgeColour.running(now) || washColour.running(now);
      }) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(int(Theme::wordPadH), int(Theme::wordPadV), int(Theme::wordPadH), int(Theme::wordPadV));
  layout->setSpacing(8);
  // The wash starts transparent, with zero time and zero ease, so a cell that never gets a wash
  // paints nothing over its fill.
  washColour.set(Qt::transparent, 0, 0);
  // Its edge goes with the field inside: a fold through its padding would
  // slice the box.
  Scrolling::holdWhole(this);
}

void WordCell::setFill(const QColor& fill) {
  // The fill takes effect at once, unlike the edge and wash, which ease.
  if (fill == fillColour) return;
  fillColour = fill;
  update();
}

void WordCell::setEdge(const QColor& edge, double edgeWidth) {
  // The width changes at once; only the colour eases.
  width = edgeWidth;
  edgeColour.set(edge, timeline.now(), ease);
  // kick lets the frame clock run again so that the ease gets painted.
  frames.kick();
}

void WordCell::setWash(const QColor& wash) {
  washColour.set(wash, timeline.now(), ease);
  frames.kick();
}

void WordCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double now = timeline.now();
  // Stroked inside the shape: the path is inset by half the stroke.
  const QRectF box = QRectF(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, Theme::wordRadius, Theme::wordRadius);
  painter.fillPath(shape, fillColour);
  // The wash is painted over the fill in the same shape.
  painter.fillPath(shape, washColour.at(now));
  const double half = width / 2;
  QPainterPath edge;
  // For example, width 1.5 insets the path by 0.75 and shrinks the radius by the same amount, so
  // the stroke's outer side meets the fill's outline.
  edge.addRoundedRect(box.adjusted(half, half, -half, -half), Theme::wordRadius - half, Theme::wordRadius - half);
  painter.setPen(QPen(edgeColour.at(now), width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(edge);
}

WordGridView::WordGridView(WordGrid& grid, const QString& label, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), grid(grid) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  title = new QLabel(label, this);
  Scrolling::markHeading(title);
  QFont font = Theme::meta();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  title->setFont(font);
  column->addWidget(title);

  auto* boxes = new QGridLayout();
  boxes->setHorizontalSpacing(10);
  boxes->setVerticalSpacing(10);
  boxes->setColumnStretch(0, 1);
  boxes->setColumnStretch(1, 1);
  column->addLayout(boxes);

  const int count = grid.count();
  for (int i = 0; i < count; ++i) {
    auto* cell = new WordCell(this, timeline);
    // Each lambda captures the grid by reference and the box index by value, so the grid must
    // outlive the fields.
    WordField::Binding binding{
        .focused = [&grid] { return grid.focused(); },
        .setFocused = [&grid](std::optional<int> index) { grid.setFocused(index); },
        .edited = [&grid, i](const QString& text) { grid.type(i, text.toStdString()); },
        .submit = [&grid, i] { grid.returnPressed(i); },
        .spread = [&grid, i](const std::vector<std::string>& parts) { grid.spread(i, parts); },
        .accepts = [](std::string_view text) { return WordGrid::mayHold(text); },
        .refused = [&grid](const QString& words) { grid.refusePaste(words.toStdString()); },
    };
    // Only the final box is marked last, which changes how Tab and Return behave there.
    auto* field = new WordField(i, QString::fromStdString(WordGrid::placeholder(i)), i + 1 == count, std::move(binding),
                                cell);
    field->setObjectName(QString::fromStdString(WordGrid::box(i)));
    field->setFixedHeight(int(Theme::wordLine));
    field->setMinimumWidth(10);
    cell->layout()->addWidget(field);
    // Box i goes to row i/2, column i%2. Boxes 0 and 1 share row 0, and box 5 is row 2, column 1.
    boxes->addWidget(cell, i / 2, i % 2);
    cells.push_back(cell);
    fields.push_back(field);
  }
  // Setting the scheme also runs the first refresh, so text, colours and edges are in place before
  // the grid is first shown.
  setScheme(ColorScheme::light);
}

void WordGridView::setScheme(ColorScheme value) {
  scheme = value;
  QPalette colours = title->palette();
  colours.setColor(QPalette::WindowText, Theme::muted(scheme));
  title->setPalette(colours);
  for (WordField* field : fields) field->setPlaceholderColour(Theme::muted(scheme));
  refresh();
}

void WordGridView::refresh() {
  for (int i = 0; i < int(fields.size()); ++i) {
    cells[std::size_t(i)]->setFill(Theme::card(scheme));
    cells[std::size_t(i)]->setEdge(toneColour(grid.edge(i), scheme), 1);
    // The field sets only text that differs, so running this after every change leaves the cursor
    // alone.
    fields[std::size_t(i)]->refresh(QString::fromStdString(grid.word(i)), toneColour(grid.ink(i), scheme));
  }
}
