#pragma once
// The recovery-passphrase screen: one column whose rows follow the flow's
// state. It owns the flow, draws it after every change, and hands every
// press to it; no decision is made here.

#include "visual/fade.hpp"
#include "passphrase/passphrase_cards.hpp"
#include "passphrase/passphrase_flow.hpp"
#include "passphrase/word_grid_view.hpp"
#include "passphrase/word_lists.hpp"

#include <QLabel>
#include <QWidget>

#include <memory>

class CTA;
class Lens;
class Rule;

class PassphraseBody : public QWidget {
  Q_OBJECT

 public:
  // The clipboard is the desktop's, time the event loop's and the motion
  // settings the app's unless given.
  explicit PassphraseBody(PassphraseFlow::Parameters parameters, QWidget* parent = nullptr,
                          Motion::Timeline& timeline = Motion::eventLoop(),
                          std::optional<PassphrasePasteboard> pasteboard = std::nullopt, PassphraseLibrary library = {},
                          std::optional<Motion::Access> access = std::nullopt);
  ~PassphraseBody() override;

  PassphraseFlow& flow() { return *model; }
  void setScheme(ColorScheme scheme);
  ColorScheme scheme() const { return drawnIn; }

  // The rows, for the tests and the gallery.
  QLabel* title() const { return heading; }
  QLabel* paragraph() const { return words; }
  QWidget* ways() const { return wayRow; }
  CTA* create() const { return creating; }
  CTA* have() const { return having; }
  ScanCard* scanCard() const { return scanning; }
  QWidget* pasteGroup() const { return pasteRow; }
  PasteCard* pasteCard() const { return pasting; }
  ReceivedCard* received() const { return receiving; }
  Lens* lens() const { return camera; }
  WordGridView* grid() const { return boxes; }
  NewWords* newWords() const { return drawn; }
  Confirmation* confirmation() const { return confirming; }
  QLabel* failure() const { return failing; }
  QWidget* enteringButtons() const { return buttonRow; }
  // The step's buttons (the entering buttons; Regenerate, Copy and
  // Confirm…; Reveal… and Confirm…), one row at the screen's end, hidden
  // while the step has none. A host whose page scrolls keeps it in a footer
  // of its own (PlateView::setFooter), so what the step is for stays in
  // sight.
  QWidget* actions() const { return actionRows; }
  TextButton* back() const { return backing; }
  TextButton* clear() const { return clearing; }
  CTA* add() const { return adding; }
  const Fade& pasteFade() const { return *pasteCardFade; }
  const Fade& scanFade() const { return *scanCardFade; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void draw(std::optional<double> ease);
  void makeLens();

  std::unique_ptr<PassphraseFlow> model;
  Motion::Timeline& timeline;
  Motion::Access access;
  ColorScheme drawnIn = ColorScheme::light;
  bool appeared = false;
  bool recolouring = false;
  PassphraseFlow::Watch watching;

  QLabel* heading;
  QLabel* words;
  QWidget* wayRow;
  CTA* creating;
  CTA* having;
  ScanCard* scanning;
  QWidget* pasteRow;
  Rule* orAbove;
  Rule* orBelow;
  PasteCard* pasting;
  QWidget* rowSix;
  ReceivedCard* receiving;
  Lens* camera = nullptr;
  QWidget* gridRow;
  WordGridView* boxes;
  NewWords* drawn;
  Confirmation* confirming;
  QLabel* failing;
  QWidget* actionRows;
  QWidget* buttonRow;
  TextButton* backing;
  TextButton* clearing;
  CTA* adding;

  // Rows that come and go with an opacity transition, and the dimmed cards.
  Fade* pasteGroupFade;
  Fade* receivedFade;
  Fade* lensFade = nullptr;
  Fade* gridFade;
  Fade* buttonsFade;
  Fade* scanCardFade;
  Fade* pasteCardFade;
};
