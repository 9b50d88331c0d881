#pragma once
// The Settings pane's state and words, apart from its widgets: the account
// list and its removal, the command-line tool's tile and its requests to
// the daemon, the menu-bar switch, and the swap to the account code.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/keys.hpp"
#include "defaults/defaults.hpp"
#include "link/daemon_face.hpp"
#include "observers/observers.hpp"
#include "observers/lifetime.hpp"

namespace SettingsWords {
inline constexpr const char* codeTile = "Add passphrase to another device";
inline constexpr const char* cliInstalled = "bramblecot CLI installed";
inline constexpr const char* installCli = "Install bramblecot CLI";
inline constexpr const char* greyscaleTitle = "Grayscale menu bar icon";
inline constexpr const char* greyscaleNote = "The mark follows the bar instead of coloring by tunnel.";
inline constexpr const char* passphraseTitle = "Recovery passphrase";
inline constexpr const char* refusalTitle = "The command line tool stays as it is";
inline constexpr const char* backToSettings = "Back to settings";
inline constexpr const char* presenceToward = "show the code";

// The PASSPHRASE card's note for `accounts` held.
std::string passphraseNote(std::size_t accounts);
// A Remove button's title, for an id already elided for showing.
std::string removeButton(std::string_view shownId);
// The removal alert's title and message.
std::string removalTitle(std::string_view shownId);
std::string removalMessage(std::size_t accounts);
}  // namespace SettingsWords

// Whether the command-line tool is linked where the app installs it.
bool cliLinkedOnDisk();

class SettingsModel {
 public:
  // The sections and the account code swap over this long, easing out.
  static constexpr double turning = 0.25;

  struct Seams {
    // Harness mode: the tool counts as not installed and the disk is
    // never read.
    bool harness = false;
    // Empty: cliLinkedOnDisk.
    std::function<bool()> cliLinked;
  };

  SettingsModel(Keys& keys, DaemonFace& daemon, Defaults& defaults, Seams seams);
  ~SettingsModel();
  SettingsModel(const SettingsModel&) = delete;
  SettingsModel& operator=(const SettingsModel&) = delete;

  // Told after anything the pane shows changes, while the watch is held.
  [[nodiscard]] Observers<>::Watch watch(std::function<void()> told) { return changed_.watch(std::move(told)); }

  const std::vector<std::string>& accounts() const { return keys_.accounts(); }
  // The account-code tile answers only while an account is held.
  bool codeAvailable() const { return !keys_.accounts().empty(); }

  bool greyscale() const;
  void setGreyscale(bool on);

  bool installed() const { return installed_; }
  std::string cliTitle() const;
  // Sends install_cli, or remove_cli while installed; nothing is held back
  // while a request is out. A refusal shows and leaves the tile alone.
  void toggleCli();
  const std::optional<std::string>& refused() const { return refused_; }
  void clearRefused();
  // An app window became key: the tool is looked for again on disk
  // (never in harness mode).
  void windowBecameKey();

  const std::optional<std::string>& forgetting() const { return forgetting_; }
  void askToForget(std::string id);
  // Remove: the store forgets the account; the alert closes either way.
  void confirmForget();
  void cancelForget();

  bool showingCode() const { return showingCode_; }
  void setShowingCode(bool show);

 private:
  void tell();
  Observers<> changed_;
  Keys& keys_;
  DaemonFace& daemon_;
  Defaults& defaults_;
  Seams seams_;
  bool installed_ = false;
  std::optional<std::string> refused_;
  std::optional<std::string> forgetting_;
  bool showingCode_ = false;
  Observers<>::Watch keysWatch_;
  Observers<>::Watch greyWatch_;
  Lifetime alive_;
};
