#pragma once
// Twelve real word boxes in a window between two buttons, over plain
// state that counts the grid's callbacks. The grid's move to the next box
// runs on a stepped timeline; the boxes' own deferred focus steps are
// posted events, run by settle().

#include "passphrase/word_grid_view.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

struct BoxesHost {
  std::vector<std::string> words = std::vector<std::string>(12);
  std::optional<int> focused;
  int changes = 0;
  int submits = 0;
  Motion::SteppedTimeline turns;
  WordGrid grid{12,
                WordGrid::Owner{
                    .words = [this]() -> std::vector<std::string>& { return words; },
                    .focused = [this] { return focused; },
                    .setFocused =
                        [this](std::optional<int> index) {
                          focused = index;
                          view->refresh();
                        },
                    .submit = [this] { ++submits; },
                    .changed =
                        [this] {
                          ++changes;
                          view->refresh();
                        },
                },
                turns};
  QWidget window;
  QPushButton* before = new QPushButton("Before", &window);
  WordGridView* view = new WordGridView(grid, "RECOVERY PASSPHRASE", &window);
  QPushButton* after = new QPushButton("After", &window);

  BoxesHost() {
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(view);
    column->addWidget(after);
    window.resize(420, 520);
    window.show();
    QApplication::setActiveWindow(&window);
    view->refresh();
    settle();
  }

  WordField* box(int index) { return view->field(index); }

  // Runs what is due on the next turn: the grid's move, then the boxes'
  // posted focus steps.
  void settle() {
    turns.advance(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  // Puts the focus on box `index` the way the owner does.
  void focus(int index) {
    focused = index;
    view->refresh();
    settle();
  }
};
