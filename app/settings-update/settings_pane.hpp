#pragma once
// The Settings window's content: the five sections (theme, notifications,
// menu bar, tools, passphrase) or the account code in their place, and the
// removal and refusal alerts. The decisions are SettingsModel's; this draws
// it and forwards clicks.

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "controls/buttons.hpp"
#include "controls/switch_toggle.hpp"
#include "settings-update/settings_model.hpp"
#include "settings-update/theme_controls.hpp"
#include "settings-update/turn_stack.hpp"
#include "visual/bare_button.hpp"
#include "visual/card_view.hpp"
#include "visual/plate_view.hpp"
#include "visual/tile_button.hpp"

namespace Scrolling {
class Indicators;
}
class AccountCodeBody;

class SettingsPane : public QWidget {
  Q_OBJECT
 public:
  static constexpr int paneWidth = 452;
  // The plate's own edge lies 12 past each of the pane's.
  static constexpr QMargins padding{-12, -12, -12, -12};
  // The plate's glass: thin (0.5) over the light backdrop's pastel pipes;
  // in dark the neon pipes through so thin a glass leave the muted notes
  // and headings under a readable contrast, so the glass there is the
  // plates' usual 0.82.
  static constexpr double plateVeil(ColorScheme scheme) { return scheme == ColorScheme::dark ? 0.82 : 0.5; }

  SettingsPane(Keys& keys, DaemonFace& daemon, Defaults& defaults, SettingsModel::Seams seams,
               QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());
  ~SettingsPane() override;

  // Runs after each swap between the sections and the account code, once
  // the new content is laid, so the host can fit the window to it.
  std::function<void()> resized;

  void setScheme(ColorScheme scheme);
  SettingsModel& model() { return *model_; }

  // What the pane needs to show all of its plate, whatever room the window
  // has (less, and the plate scrolls).
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // For tests: the parts as drawn.
  TileButton* codeTile() const { return codeTile_; }
  TileButton* cliTile() const { return cliTile_; }
  QLabel* passphraseNote() const { return note_; }
  std::vector<CTA*> removeButtons() const;
  QAbstractButton* backButton() const { return back_; }
  QWidget* sections() const { return sections_; }
  QWidget* code() const { return code_; }
  // The account panel while the code view shows, made anew each time.
  AccountCodeBody* accountCode() const { return codeBody_; }
  // The alert up now, if any.
  QMessageBox* alert() const { return alert_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void turn(bool show);
  void showAlerts();

  std::unique_ptr<SettingsModel> model_;
  Observers<>::Watch watching_;
  Motion::Timeline& timeline_;
  ColorScheme scheme_ = ColorScheme::light;
  Ground* ground_ = nullptr;
  Scrolling::Indicators* indicators_ = nullptr;
  QWidget* column_ = nullptr;
  // The page's view: the plate is given the room it leaves.
  QWidget* view_ = nullptr;
  PlateView* plate_ = nullptr;
  TurnStack* stack_ = nullptr;
  QWidget* sections_ = nullptr;
  QWidget* code_ = nullptr;
  std::vector<QLabel*> headings_;
  ThemePicker* picker_ = nullptr;
  PromotionalAlerts* promos_ = nullptr;
  CardView* greyCard_ = nullptr;
  QLabel* greyTitle_ = nullptr;
  QLabel* greyNote_ = nullptr;
  SwitchToggle* greySwitch_ = nullptr;
  TileButton* codeTile_ = nullptr;
  TileButton* cliTile_ = nullptr;
  CardView* passCard_ = nullptr;
  QLabel* passTitle_ = nullptr;
  QLabel* note_ = nullptr;
  QWidget* removals_ = nullptr;
  std::vector<std::string> listed_;
  BareButton* back_ = nullptr;
  Keys& keys_;
  QVBoxLayout* codeColumn_ = nullptr;
  AccountCodeBody* codeBody_ = nullptr;
  QPointer<QMessageBox> alert_;
};
