#pragma once
// The small pieces the passphrase screen is built of: a symbol, a text
// button, a pressable card row, and the scan, paste and received cards of
// the entering step. Each draws the look it is given and forwards presses.

#include "passphrase/passphrase_look.hpp"
#include "visual/theme.hpp"
#include "visual/views.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>

class CTA;

// One symbol of the kit's seam, centred in a square, optionally turned.
class SymbolView : public QWidget {
  Q_OBJECT

 public:
  SymbolView(const QString& name, double size, bool semibold, QWidget* parent = nullptr);
  void setSymbol(const QString& name);
  void setColour(const QColor& colour);
  void setTurn(double degrees);
  const QString& symbol() const { return name; }
  const QColor& colour() const { return ink; }
  double turn() const { return degrees; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name;
  double size;
  bool semibold;
  QColor ink;
  double degrees = 0;
};

// A plain text button in the call-to-action font and the accent colour;
// dimmed (drawn at `dimmed` opacity) while disabled when asked to.
class TextButton : public BareButton {
  Q_OBJECT

 public:
  TextButton(const QString& title, std::function<void()> act, QWidget* parent = nullptr,
             Motion::Timeline& timeline = Motion::eventLoop());
  void setScheme(ColorScheme scheme);
  // The opacity the title is drawn at.
  void setInk(double opacity);
  double ink() const { return inkOpacity; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  ColorScheme scheme = ColorScheme::light;
  double inkOpacity = 1;
};

// A card's whole row as one button: symbol, a title over a note, and a
// trailing symbol. Clicks anywhere in the row press it.
class CardRow : public QAbstractButton {
  Q_OBJECT

 public:
  // A leading symbol of 22 points, regular; the trailing one as given.
  CardRow(const QString& symbol, const QString& trailingSymbol, double trailingSize, bool trailingSemibold,
          QWidget* parent = nullptr);

  SymbolView* leading() const { return lead; }
  QLabel* title() const { return heading; }
  QLabel* note() const { return words; }
  SymbolView* trailing() const { return trail; }

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  SymbolView* lead;
  QLabel* heading;
  QLabel* words;
  SymbolView* trail;
};

class ScanCard : public CardView {
  Q_OBJECT

 public:
  ScanCard(const QString& says, std::function<void()> press, QWidget* parent, Motion::Timeline& timeline);
  void draw(const PassphraseLook::ScanCard& look, ColorScheme scheme);
  CardRow* row() const { return button; }

 private:
  CardRow* button;
};

class PasteCard : public CardView {
  Q_OBJECT

 public:
  PasteCard(std::function<void()> press, QWidget* parent, Motion::Timeline& timeline);
  void draw(const PassphraseLook::PasteCard& look, ColorScheme scheme);
  CardRow* row() const { return button; }

 private:
  CardRow* button;
};

class ReceivedCard : public CardView {
  Q_OBJECT

 public:
  ReceivedCard(std::function<void()> scanAgain, std::function<void()> keep, QWidget* parent,
               Motion::Timeline& timeline);
  void draw(const PassphraseLook::Received& look, ColorScheme scheme);
  QLabel* id() const { return idLine; }
  TextButton* scanAgain() const { return again; }
  CTA* continueButton() const { return keep; }

 private:
  SymbolView* seal;
  QLabel* heading;
  QLabel* note;
  QLabel* idLine;
  TextButton* again;
  CTA* keep;
};

// A label in a theme font that wraps and takes the height it needs.
QLabel* wrappingLabel(const QFont& font, QWidget* parent);
void paintLabel(QLabel* label, const QColor& colour);
