#pragma once
// The word boxes on screen: a heading over two columns of boxes, each a
// rounded cell around a WordField, its edge and text coloured as the grid
// model says.

#include "passphrase/word_field.hpp"
#include "passphrase/tone_colours.hpp"
#include "passphrase/word_grid.hpp"
#include "visual/backdrops.hpp"

#include <QLabel>
#include <QWidget>

#include <vector>

// The rounded cell every word box sits in (the confirmation grid's cells
// too): a fill, an edge stroked inside it at a width, and an optional wash.
class WordCell : public QWidget {
  Q_OBJECT

 public:
  explicit WordCell(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  void setFill(const QColor& fill);
  // The edge eases over 0.15 s to a new colour (at once the first time).
  void setEdge(const QColor& edge, double width);
  void setWash(const QColor& wash);
  QColor edge() const { return edgeColour.target(); }
  double edgeWidth() const { return width; }
  QColor wash() const { return washColour.target(); }
  QColor fill() const { return fillColour; }

  static constexpr double ease = 0.15;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Motion::Timeline& timeline;
  QColor fillColour;
  EasedColour edgeColour;
  EasedColour washColour;
  double width = 1;
  FrameClock frames;
};

class WordGridView : public QWidget {
  Q_OBJECT

 public:
  WordGridView(WordGrid& grid, const QString& label, QWidget* parent = nullptr,
               Motion::Timeline& timeline = Motion::eventLoop());

  void setScheme(ColorScheme scheme);
  // Brings every box up to date with the model; the owner calls it after
  // every change.
  void refresh();

  WordField* field(int index) const { return fields[std::size_t(index)]; }
  WordCell* cell(int index) const { return cells[std::size_t(index)]; }
  const QLabel* heading() const { return title; }

 private:
  WordGrid& grid;
  ColorScheme scheme = ColorScheme::light;
  QLabel* title;
  std::vector<WordCell*> cells;
  std::vector<WordField*> fields;
};
