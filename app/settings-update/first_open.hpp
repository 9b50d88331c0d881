#pragma once
// What the main window shows while no account is held: the setup page
// (mark, name, theme, promotional alerts, a way to Settings and the two
// passphrase tiles) and the passphrase page (Back over the passphrase
// screen), turned between by FirstOpenTurn. The page never leaves by
// itself: the shell replaces it once an account is kept.

#include "account/keys.hpp"
#include "passphrase/passphrase_body.hpp"
#include "settings-update/first_open_turn.hpp"
#include "settings-update/theme_controls.hpp"
#include "settings-update/turn_stack.hpp"
#include "defaults/defaults.hpp"
#include "visual/backdrops.hpp"
#include "visual/bare_button.hpp"
#include "visual/plate_view.hpp"
#include "visual/tile_button.hpp"

#include <QScrollArea>
#include <QShortcut>
#include <QWidget>

#include <functional>
#include <optional>

namespace Scrolling {
class Indicators;
}
class Mark;
class Rule;

class FirstOpen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int contentWidth = 520;
  static constexpr int spacing = 16;
  static constexpr QMargins padding{24, 52, 24, 28};

  // `wants` hears the height the content needs each time it changes. The
  // clipboard, time and motion settings are the app's unless given.
  FirstOpen(Keys& held, Defaults& defaults, std::function<void()> openSettings, std::function<void(double)> wants,
            QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop(),
            std::optional<PassphrasePasteboard> pasteboard = std::nullopt, PassphraseLibrary library = {},
            std::optional<Motion::Access> access = std::nullopt);
  ~FirstOpen() override;

  void setScheme(ColorScheme scheme);
  FirstOpenTurn& turn() { return turn_; }

  // The parts, for the tests and the gallery.
  QWidget* setupPage() const { return setup_; }
  QWidget* passphrasePage() const { return passphrase_; }
  TurnStack* pages() const { return stack_; }
  PassphraseBody* screen() const { return body_; }
  TileButton* haveTile() const { return have_; }
  TileButton* needTile() const { return need_; }
  QAbstractButton* settingsNote() const { return note_; }
  QAbstractButton* backButton() const { return back_; }
  ThemePicker* picker() const { return picker_; }
  PromotionalAlerts* promotionalAlerts() const { return promos_; }
  // The height the content asked for last.
  double wanted() const { return wanted_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeSetup(Defaults& defaults, Motion::Timeline& timeline);
  QWidget* makePassphrase(Keys& held, Motion::Timeline& timeline, std::optional<PassphrasePasteboard> pasteboard,
                          PassphraseLibrary library, std::optional<Motion::Access> access);
  void follow(std::optional<double> ease);
  void tellHeight();
  // Gives each plate the room the page leaves it in the window: taller,
  // its content scrolls inside it.
  void roomPlates();

  FirstOpenTurn turn_;
  std::function<void()> openSettings_;
  std::function<void(double)> wants_;
  ColorScheme scheme_ = ColorScheme::light;
  double wanted_ = -1;
  Ground* ground_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  Scrolling::Indicators* indicators_ = nullptr;
  QWidget* column_ = nullptr;
  TurnStack* stack_ = nullptr;
  PlateView* setup_ = nullptr;
  PlateView* passphrase_ = nullptr;
  Mark* mark_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* tag_ = nullptr;
  QLabel* themeHeading_ = nullptr;
  ThemePicker* picker_ = nullptr;
  PromotionalAlerts* promos_ = nullptr;
  BareButton* note_ = nullptr;
  Rule* rule_ = nullptr;
  TileButton* have_ = nullptr;
  TileButton* need_ = nullptr;
  BareButton* back_ = nullptr;
  QShortcut* escape_ = nullptr;
  PassphraseBody* body_ = nullptr;
  PassphraseFlow::Watch watching_;
  bool appeared_ = false;
  bool turnedIn_ = false;
};
