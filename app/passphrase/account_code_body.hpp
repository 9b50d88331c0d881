#pragma once
// The panel that hands an account to another device: the chosen account's
// link as a QR square, and below an "OR" rule a card that copies the same
// link. The link needs the account key, so the caller's `link` runs the
// presence check; meanwhile the caller's `waiting` view shows.

#include "controls/copy_confirmation.hpp"
#include "passphrase/account_code_state.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class CodeSquare;
class CopyCard;
class CTA;
class Fade;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class TileButton;

class AccountCodeBody : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* label = "Add passphrase to another device\u2026";
  static constexpr const char* title = "Add passphrase to another device";
  static constexpr const char* explanation =
      "On the other device, open its recovery passphrase screen and point its camera at this code. This qr-code is "
      "a security credential \u2014 so keep it safeguarded.";
  static constexpr const char* confirm = "Confirm it\u2019s you to show the code.";
  static constexpr const char* didNotUnlock = "That did not unlock, try again.";
  static constexpr const char* pasteNote = "Paste it into the other device's recovery passphrase screen.";
  // An answer's change fades in and out over this (ease-out).
  static constexpr double answerEase = 0.2;

  // `waiting` (may be none) is shown while a link is asked for; the panel
  // takes it. `copying` says where the copy card's presses go. Time is the
  // event loop's and the motion settings the app's unless given.
  AccountCodeBody(std::vector<std::string> accounts, AccountCodeState::Link link, QWidget* waiting,
                  QWidget* parent = nullptr, CopyOutside copying = {}, std::optional<double> scale = std::nullopt,
                  Motion::Timeline& timeline = Motion::eventLoop(),
                  std::optional<Motion::Access> access = std::nullopt);

  void setScheme(ColorScheme scheme);
  const AccountCodeState& state() const { return model; }

  // What shows now, for tests and the gallery.
  std::vector<TileButton*> tiles() const { return tileButtons; }
  CodeSquare* square() const { return codeSquare; }
  // The three parts that come and go with an answer; the drawn one is
  // none while no code is drawn.
  const Fade* drawnFade() const { return drawnFading; }
  const Fade& readingFade() const { return *readingFading; }
  const Fade& refusedFade() const { return *refusedFading; }
  // The visible texts under the title and explanation, in order.
  QStringList lines() const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void follow(bool eased);
  void recolour();

  AccountCodeState model;
  Motion::Timeline& timeline;
  Motion::Access access;
  CopyOutside copying;
  std::optional<double> scale;
  ColorScheme drawnIn = ColorScheme::light;
  QVBoxLayout* column = nullptr;
  QLabel* heading = nullptr;
  QLabel* explaining = nullptr;
  std::vector<TileButton*> tileButtons;
  // The drawn code, made anew for every link.
  QWidget* drawnBox = nullptr;
  CodeSquare* codeSquare = nullptr;
  QLabel* idLine = nullptr;
  class Rule* rule = nullptr;
  CopyCard* copy = nullptr;
  QWidget* readingBox = nullptr;
  QWidget* waiting = nullptr;
  QLabel* confirmLine = nullptr;
  QWidget* refusedBox = nullptr;
  QLabel* refusalLine = nullptr;
  CTA* retry = nullptr;
  std::size_t drawnFor = 0;
  Fade* drawnFading = nullptr;
  Fade* readingFading = nullptr;
  Fade* refusedFading = nullptr;
};
