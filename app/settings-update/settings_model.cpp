/*
 * Builds the Settings pane's words and keeps its state: whether the command-line tool is linked, a
 * daemon refusal, the account awaiting removal, and whether the code view shows. Changes in the
 * key store and in the greyscale default, and each change made here, reach watchers through one
 * tell(). The daemon's answer to toggleCli comes back through a callback made by weakly with
 * alive_.
 */
#include "settings-update/settings_model.hpp"

#include "observers/weakly.hpp"
#include "settings-update/services.hpp"

#include <filesystem>
#include <system_error>

namespace SettingsWords {

std::string passphraseNote(std::size_t accounts) {
  // Zero accounts gets its own note; any count from one up shares the other.
  return accounts == 0 ? "This Mac holds none." : "Forget this Mac\u2019s copy and ask for one again.";
}

std::string removeButton(std::string_view shownId) { return "Remove " + std::string(shownId) + " from this Mac\u2026"; }

std::string removalTitle(std::string_view shownId) { return "Remove " + std::string(shownId) + " from this Mac?"; }

std::string removalMessage(std::size_t accounts) {
  // With one account, removing it leaves none, so the message warns that a passphrase is asked for
  // again.
  const std::string opening =
      accounts == 1 ? "This Mac forgets its copy, and asks for a passphrase again before it does anything else. "
                    : "This Mac forgets its copy of this passphrase and keeps the others. ";
  return opening +
         "It deletes nothing \u2014 your tunnels still exist and your passphrase still reaches them. But if your "
         "passphrase is not written down somewhere, you lose access to every tunnel bought with it, here and "
         "everywhere else. Nobody can recover it for you.";
}

}  // namespace SettingsWords

bool cliLinkedOnDisk() {
  std::error_code error;
  return std::filesystem::exists("/usr/local/bin/bramblecot", error);
}

SettingsModel::SettingsModel(Keys& keys, DaemonFace& daemon, Defaults& defaults, Seams seams)
    : keys_(keys), daemon_(daemon), defaults_(defaults), seams_(std::move(seams)) {
  // An empty seam falls back to the fixed path, so later calls need no check.
  if (!seams_.cliLinked) seams_.cliLinked = cliLinkedOnDisk;
  // In harness mode the disk is never read and the tool starts as not installed.
  installed_ = !seams_.harness && seams_.cliLinked();
  keysWatch_ = keys_.watch([this] {
    // The code view needs an account; the alert's account may be gone.
    tell();
  });
  greyWatch_ = defaults_.watch(Services::greyscaleKey, [this] { tell(); });
}

SettingsModel::~SettingsModel() = default;

void SettingsModel::tell() { changed_.tell(); }

bool SettingsModel::greyscale() const { return defaults_.boolean(Services::greyscaleKey).value_or(false); }

void SettingsModel::setGreyscale(bool on) { defaults_.setBoolean(Services::greyscaleKey, on); }

std::string SettingsModel::cliTitle() const {
  return installed_ ? SettingsWords::cliInstalled : SettingsWords::installCli;
}

void SettingsModel::toggleCli() {
  // Taken before the request goes out, so the reply sets the state this request aimed at, even if
  // installed_ changed meanwhile.
  const bool removing = installed_;
  auto done = weakly(alive_, [this, removing](DaemonFace::Words refusal) {
    if (refusal) {
      refused_ = std::move(refusal);
    } else {
      // What the request did, not a flip: two successes of one kind leave
      // the tile where the first put it.
      installed_ = !removing;
    }
    tell();
  });
  if (removing) daemon_.removeCli(std::move(done));
  else daemon_.installCli(std::move(done));
}

void SettingsModel::clearRefused() {
  refused_.reset();
  tell();
}

void SettingsModel::windowBecameKey() {
  if (seams_.harness) return;
  const bool now = seams_.cliLinked();
  // No tell when nothing changed, so each window activation does not redraw the pane.
  if (now == installed_) return;
  installed_ = now;
  tell();
}

void SettingsModel::askToForget(std::string id) {
  forgetting_ = std::move(id);
  tell();
}

void SettingsModel::confirmForget() {
  // With nothing pending it only closes the alert and tells.
  if (forgetting_) keys_.forgetAccount(*forgetting_);
  forgetting_.reset();
  tell();
}

void SettingsModel::cancelForget() {
  forgetting_.reset();
  tell();
}

void SettingsModel::setShowingCode(bool show) {
  // Setting the same value again tells no one.
  if (show == showingCode_) return;
  showingCode_ = show;
  tell();
}
