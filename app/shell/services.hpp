#pragma once
// What the shell uses of the settings, onboarding and self-update layer: the
// background-services helpers over the daemon job and the
// login item, and the self-update model.
//
// STAND-IN: this is the shell's minimal version of that layer. The step that
// builds settings, onboarding and self-update replaces it behind these same
// names; until then no update is ever fetched and no daemon job is
// registered by this app.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/trouble.hpp"
#include "settings-update/theme_choice.hpp"
#include "shell/defaults.hpp"

// Whether BRAMBLECOT_SOCKET is set (an empty value counts): the socket has
// been moved and the app runs in harness mode.
bool harnessMode();


class Services {
 public:
  // The state of the daemon job.
  enum class Engine { running, absent, needsApproval, notCarried };

  // The system side: the daemon job and the login item.
  class Jobs {
   public:
    virtual ~Jobs() = default;
    virtual Engine engine() = 0;
    // Whether a job file of the daemon's older installer exists.
    virtual bool legacyJob() = 0;
    // Registers the daemon job; failure words, or nothing.
    virtual std::optional<std::string> install() = 0;
    // Unregisters and registers the daemon job; failure words, or nothing.
    virtual std::optional<std::string> restart() = 0;
    // Opens the system's settings of what starts at login; failure words, or nothing.
    virtual std::optional<std::string> openLoginItems() = 0;
    // Registers the app to open at login; failure words, or nothing.
    virtual std::optional<std::string> openAtLogin() = 0;
    virtual bool opensAtLogin() = 0;
  };

  // The health of the control socket.
  enum class Socket { answering, quiet, hung };
  // What would bring the daemon back.
  enum class Remedy { install, approve, restart, failing, loginItems, installer };
  // The button a remedy offers.
  enum class Offer { nothing, install, approve, restart };

  static constexpr const char* loginOfferedKey = "loginItemOffered";
  static constexpr const char* wantsCliKey = "installCliWhenReady";
  static constexpr const char* greyscaleKey = "greyscaleMenuBarIcon";
  static constexpr const char* remindersKey = "setupReminders";

  // `harness`: BRAMBLECOT_SOCKET is set (the socket has been moved).
  Services(Defaults& defaults, Jobs& jobs, bool harness);

  // The daemon is not running, no legacy job exists and no job is
  // registered at all: the user has to set the services up.
  bool wantsSetup(const std::optional<DaemonTrouble>& trouble) const;
  // The daemon is not running although its job is registered and enabled,
  // outside harness mode and without a legacy job: the system should be
  // starting it by itself.
  bool startsItself(const std::optional<DaemonTrouble>& trouble) const;

  // No trouble or a refused connection: answering; nothing listening: quiet;
  // any other failure: hung.
  static Socket socketOf(const std::optional<DaemonTrouble>& trouble);
  // The remedy for the socket's health; the job's state and the legacy job
  // are asked only when the answer needs them.
  static std::optional<Remedy> remedy(Socket socket, const std::function<Engine()>& engine,
                                      const std::function<bool()>& legacyJob);
  static Offer offer(const std::optional<Remedy>& remedy);
  // Does what the offer's button says; failure words, or nothing.
  std::optional<std::string> act(Offer offer);

  // The daemon job's state, and whether the older installer's job file exists.
  Engine engine() const { return jobs_.engine(); }
  bool legacyJob() const { return jobs_.legacyJob(); }

  std::optional<std::string> restart() { return jobs_.restart(); }
  std::optional<std::string> openAtLogin() { return jobs_.openAtLogin(); }
  bool opensAtLogin() const { return jobs_.opensAtLogin(); }

  bool loginOffered() const;
  void setLoginOffered(bool value);
  bool wantsCli() const;
  void setWantsCli(bool value);
  bool reminders() const;

  bool harness() const { return harness_; }

 private:
  Defaults& defaults_;
  Jobs& jobs_;
  bool harness_;
};

// STAND-IN for the system side of the services: no daemon job is registered
// by this app yet (the daemon job is reported absent and cannot be
// re-registered); the login item is a desktop autostart entry.
class DesktopJobs final : public Services::Jobs {
 public:
  // `autostart`: the entry's path; empty takes
  // $XDG_CONFIG_HOME/autostart/bramblecot.desktop (or ~/.config/…).
  // `program`: the command the entry runs; empty takes this process's own.
  explicit DesktopJobs(std::string autostart = {}, std::string program = {});
  Services::Engine engine() override { return Services::Engine::absent; }
  bool legacyJob() override { return false; }
  std::optional<std::string> install() override;
  std::optional<std::string> restart() override;
  std::optional<std::string> openLoginItems() override;
  std::optional<std::string> openAtLogin() override;
  bool opensAtLogin() override;

  const std::string& autostart() const { return autostart_; }
  // The entry's Exec value that runs `program` (a path without line breaks).
  static std::string exec(const std::string& program);

 private:
  std::string autostart_;
  std::string program_;
};

// The self-update model.
// STAND-IN: nothing is ever fetched, so `latest` stays empty unless set.
class Updates {
 public:
  struct Manifest {
    std::string version;
    std::uint64_t bytes = 0;
    std::string sha256;
  };
  enum class Then { open, install };
  // A verified copy of a new version, ready to swap in.
  struct Prepared {
    std::string incoming;
    std::string target;
    std::string version;
  };

  // Called on the main thread when an install is ready, or could not be
  // prepared (with words).
  std::function<void(const Prepared&)> installReady;
  std::function<void(const std::string&)> installRefused;

  // The last manifest fetched.
  std::optional<Manifest> latest;

  // The version of `latest` when it is newer than `version`. Cached state only.
  std::optional<std::string> newerThan(std::string_view version) const;

  // The one version order: dot-separated parts compared as unsigned
  // numbers, a missing part counting as 0. A part that is not a number (an
  // empty one included) makes the answer false.
  static bool newer(std::string_view version, std::string_view than);

  // Starts downloading `latest`. STAND-IN: does nothing yet.
  void download(Then then);
  int downloads = 0;  // how often a download was asked for
  std::optional<Then> lastDownload;

  // The answer of an update check: a newer version (`words` is it), a
  // failure (`words` say why) or the running version is the newest.
  struct Checked {
    enum class Kind { newer, failed, current };
    Kind kind = Kind::current;
    std::string words;
    bool operator==(const Checked&) const = default;
  };
  static constexpr const char* noServer = "No update server is set up yet";
  // Asks whether a version newer than `running` exists; `done` runs later on
  // this thread. STAND-IN: there is no update server yet, so every check
  // fails with `noServer`, at once.
  void check(std::string_view running, std::function<void(Checked)> done);
  // The download goes back to idle. STAND-IN: counts the calls.
  void setAside();
  int setAsides = 0;
};

// Putting a prepared copy in place of the running app.
// STAND-IN: records what it is asked until the update steps build it.
class Install {
 public:
  // Why the app cannot replace itself in place, or none.
  std::optional<std::string> blocked() const { return blockedWhy; }
  // Removes the prepared copy.
  void discard(const Updates::Prepared& prepared) { discarded.push_back(prepared.version); }
  // Starts the hand-over that swaps the copy in once this process has ended.
  void handOver(const Updates::Prepared& prepared) { handedOver.push_back(prepared.version); }

  std::optional<std::string> blockedWhy;
  std::vector<std::string> discarded;
  std::vector<std::string> handedOver;
};
