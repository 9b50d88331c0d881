#pragma once
// The small pieces the passphrase screen is built of: a symbol, a text
// button, a pressable card row, and the scan, paste and received cards of
// the entering step. Each draws the look it is given and forwards presses.

#include "passphrase/passphrase_look.hpp"
#include "passphrase/tone_colours.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"
#include "visual/bare_button.hpp"
#include "visual/card_view.hpp"
#include "visual/fade.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>

class CTA;

// One symbol of the kit's seam, centred in a square, optionally turned.
// Its colour and turn ease (ease-out) when given an ease.
class SymbolView : public QWidget {
  Q_OBJECT

 public:
  SymbolView(const QString& name, double size, bool semibold, QWidget* parent = nullptr,
             Motion::Timeline& timeline = Motion::eventLoop());
  void setSymbol(const QString& name);
  void setColour(const QColor& colour, std::optional<double> ease = std::nullopt);
  void setTurn(double degrees, std::optional<double> ease = std::nullopt);
  const QString& symbol() const { return name; }
  // The colour and turn it is heading to, and the ones drawn now.
  const QColor& colour() const { return ink.target(); }
  QColor colourNow() const { return ink.at(timeline.now()); }
  double turn() const { return turning.target(); }
  double turnNow() const { return turning.value(timeline.now()); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool moving() const;

  Motion::Timeline& timeline;
  QString name;
  double size;
  bool semibold;
  EasedColour ink;
  Motion::Tween turning;
  QTimer frames;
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
          QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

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
  // The chevron turns over `ease` when given.
  void draw(const PassphraseLook::ScanCard& look, ColorScheme scheme, std::optional<double> ease = std::nullopt);
  CardRow* row() const { return button; }

 private:
  CardRow* button;
};

class PasteCard : public CardView {
  Q_OBJECT

 public:
  PasteCard(std::function<void()> press, QWidget* parent, Motion::Timeline& timeline, Motion::Access access);
  // The icon's and the title's colours, and the press symbol's coming and
  // going, ease over `ease` when given.
  void draw(const PassphraseLook::PasteCard& look, ColorScheme scheme, std::optional<double> ease = std::nullopt);
  CardRow* row() const { return button; }
  QColor titleColourNow() const { return titleInk.at(timeline.now()); }
  const Fade& pressFade() const { return *pressing; }

 private:
  void paintTitle();

  Motion::Timeline& timeline;
  CardRow* button;
  Fade* pressing;
  EasedColour titleInk;
  QTimer frames;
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

// A label in a theme font that wraps on balanced lines (no lone last word,
// "qr-code" kept whole) and takes the height it needs.
QLabel* wrappingLabel(const QFont& font, QWidget* parent);
void paintLabel(QLabel* label, const QColor& colour);
