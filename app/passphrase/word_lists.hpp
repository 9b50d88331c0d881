#pragma once
// The two word grids of a new passphrase: the drawn words with their
// actions, and the confirmation grid where two of them are asked back.

#include "visual/fade.hpp"
#include "passphrase/passphrase_cards.hpp"
#include "passphrase/passphrase_flow.hpp"
#include "passphrase/word_field.hpp"
#include "passphrase/word_grid_view.hpp"

#include <QGridLayout>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

class CTA;
class RoundIcon;

// One drawn word: its number and the word on a solid rounded cell.
class MintedCell : public QWidget {
  Q_OBJECT

 public:
  explicit MintedCell(int position, QWidget* parent = nullptr);
  void draw(const QString& word, ColorScheme scheme);
  const QString& word() const { return shown; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int position;
  QString shown;
  ColorScheme scheme = ColorScheme::light;
};

class NewWords : public QWidget {
  Q_OBJECT

 public:
  static constexpr double faceEase = 0.15;

  NewWords(PassphraseFlow& flow, QWidget* parent, Motion::Timeline& timeline, Motion::Access access);
  void draw(ColorScheme scheme);
  MintedCell* cell(int position) const { return cells[std::size_t(position)]; }
  RoundIcon* regenerate() const { return again; }
  RoundIcon* copy() const { return copying; }
  CTA* confirm() const { return asking; }
  // Regenerate, Copy and Confirm…, in a row under the words: where the
  // screen keeps its actions in a row of their own, it takes this one.
  QWidget* actions() const { return actionRow; }
  // The copy button's face fades in anew when it turns to "Copied" and back.
  const Fade& copyFace() const { return *face; }

 private:
  PassphraseFlow& flow;
  Fade* face;
  bool showingCopied = false;
  int redrawsFelt = 0;
  int copiesFelt = 0;
  std::vector<MintedCell*> cells;
  QWidget* actionRow;
  RoundIcon* again;
  RoundIcon* copying;
  CTA* asking;
};

// A word that is not asked: its number and the word drawn blurred from a
// picture, so no text of it is on screen or in the accessibility tree.
class UnaskedCell : public QWidget {
  Q_OBJECT

 public:
  static constexpr double blur = 5;
  explicit UnaskedCell(int position, QWidget* parent = nullptr);
  void draw(const QString& word, ColorScheme scheme);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int position;
  QString hidden;
  ColorScheme scheme = ColorScheme::light;
};

// An asked word: its number in the tint and a box bound to what the user
// types back.
class AskedCell : public WordCell {
  Q_OBJECT

 public:
  // The number's tint eases with the edge unless motion is reduced.
  AskedCell(PassphraseFlow& flow, int index, QWidget* parent, Motion::Timeline& timeline, Motion::Access access);
  void draw(int position, const PassphraseLook::ConfirmCell& look, ColorScheme scheme);
  WordField* field() const { return box; }
  QLabel* number() const { return numeral; }
  // The number's colour as drawn now.
  QColor numberColourNow() const { return numberInk.at(timeline.now()); }

 private:
  void paintNumber();

  PassphraseFlow& flow;
  Motion::Timeline& timeline;
  Motion::Access access;
  QLabel* numeral;
  WordField* box;
  EasedColour numberInk;
  QTimer numberFrames;
};

class Confirmation : public QWidget {
  Q_OBJECT

 public:
  static constexpr double washOpacity = 0.14;

  Confirmation(PassphraseFlow& flow, QWidget* parent, Motion::Timeline& timeline, Motion::Access access);
  void draw(ColorScheme scheme);
  AskedCell* asked(int index) const { return askedCells[std::size_t(index)]; }
  TextButton* reveal() const { return revealing; }
  CTA* confirm() const { return confirming; }
  // Reveal… and Confirm…, in a row under the grid: where the screen keeps
  // its actions in a row of their own, it takes this one.
  QWidget* actions() const { return actionRow; }

 private:
  PassphraseFlow& flow;
  QGridLayout* grid;
  std::vector<int> placed;
  std::array<AskedCell*, 2> askedCells;
  std::vector<UnaskedCell*> unaskedCells;
  QWidget* actionRow;
  TextButton* revealing;
  CTA* confirming;
};
