#pragma once
// The background services: the daemon job and the login item, what would
// bring a silent daemon back, and the flags the set-up offers keep.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defaults/defaults.hpp"
#include "link/harness_mode.hpp"
#include "link/trouble.hpp"
#include "observers/observers.hpp"

// Set to "1" beside harness mode by tests and the demo's unattended update
// alone: only then does the app check at launch (BRAMBLECOT_CHECK_AT_LAUNCH)
// and answer its own alerts (BRAMBLECOT_PRESS). Moving the socket, which
// users do too, is not enough.
inline constexpr const char* unattendedSwitch = "BRAMBLECOT_UNATTENDED_TEST";
bool unattendedTest();

class Services {
 public:
  // The state of the daemon job.
  enum class Engine { running, absent, needsApproval, notCarried };
  // Failure words, or nothing; given later, on the main thread.
  using Answer = std::function<void(std::optional<std::string>)>;

  // The system side: the daemon job and the login item.
  class Jobs {
   public:
    virtual ~Jobs() = default;
    virtual Engine engine() = 0;
    // False while the system has not yet said what state the job is in:
    // `engine` then answers a guess that nothing should act on.
    virtual bool engineKnown() { return true; }
    // `changed` is told each time `engine` may answer differently.
    virtual Observers<>::Watch watchEngine(std::function<void()> changed) {
      (void)changed;
      return {};
    }
    // Whether a job file of the daemon's older installer exists.
    virtual bool legacyJob() = 0;
    // Registers the daemon job and answers later.
    virtual void enroll(Answer answer) = 0;
    // Unregisters the daemon job and answers later.
    virtual void withdraw(Answer answer) = 0;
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
  // Where the older installer left its job file.
  static constexpr const char* legacyPath = "/Library/LaunchDaemons/io.quillfern.bramblecotd.plist";
  static constexpr const char* toolPath = "/usr/local/bin/bramblecot";

  // `harness`: BRAMBLECOT_SOCKET is set (the socket has been moved).
  Services(Defaults& defaults, Jobs& jobs, bool harness);

  // The daemon is not running, no legacy job exists and no job is
  // registered at all: the user has to set the services up. Both this and
  // `startsItself` answer false while the job's state is not yet known.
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
  // Does what the offer's button says and answers later (approving
  // answers nothing whatever the system does).
  void act(Offer offer, Answer answer);

  // The daemon job's state, and whether the older installer's job file exists.
  Engine engine() const { return jobs_.engine(); }
  bool legacyJob() const { return jobs_.legacyJob(); }
  // Told whenever the daemon job's state may have moved.
  [[nodiscard]] Observers<>::Watch watchEngine(std::function<void()> changed) {
    return jobs_.watchEngine(std::move(changed));
  }

  // Registers the daemon job.
  void install(Answer answer);
  // Unregisters the daemon job, then registers it again; a failed
  // unregistering answers its words and registers nothing.
  void restart(Answer answer);
  std::optional<std::string> openAtLogin() { return jobs_.openAtLogin(); }
  bool opensAtLogin() const { return jobs_.opensAtLogin(); }

  bool loginOffered() const;
  void setLoginOffered(bool value);
  bool wantsCli() const;
  void setWantsCli(bool value);
  bool reminders() const;
  // True while `key` holds nothing, else its stored truth.
  bool offered(const char* key) const;
  // Stores the services page's two switches.
  void keep(bool reminders, bool cli);
  // Whether the command-line tool is installed (at `toolPath` unless set).
  bool cliLinked() const;
  void setToolPath(std::string path) { toolPath_ = std::move(path); }

  // Asks once in the life of this object (the process's one) for leave to
  // post notifications, through the asker set below; the flag is set before
  // asking.
  void askToNotify();
  void setNotifyAsker(std::function<void()> ask) { notifyAsker_ = std::move(ask); }
  bool askedToNotify() const { return askedToNotify_; }

  bool harness() const { return harness_; }

 private:
  Defaults& defaults_;
  Jobs& jobs_;
  bool harness_;
  std::string toolPath_ = toolPath;
  std::function<void()> notifyAsker_;
  bool askedToNotify_ = false;
};

// Who keeps the daemon job: its status, registering and unregistering.
// `status` is read by getters on every tick and redraw, so it never waits on
// the system: a manager that has to ask keeps the last answer, says whether
// it has one yet, and tells `changes` when it moves.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  virtual Services::Engine status() = 0;
  virtual bool known() const { return true; }
  Observers<> changes;
  virtual void enroll(Services::Answer answer) = 0;
  virtual void withdraw(Services::Answer answer) = 0;
};

// In harness mode the harness daemon is the job: carried when
// `bramblecot-harness` lies beside this program, running while the daemon
// this object started lives. Registering starts it on `socket` in a session
// of its own, its output in "<socket>.log"; unregistering stops it. It is
// left running when this object goes: a job outlives the app.
class HarnessManager final : public ServiceManager {
 public:
  // `program`: the harness daemon; `post` runs answers on the main thread.
  HarnessManager(std::string program, std::string socket, std::function<void(std::function<void()>)> post);
  // The harness daemon beside this process's own program.
  static std::string besideSelf();
  Services::Engine status() override;
  void enroll(Services::Answer answer) override;
  void withdraw(Services::Answer answer) override;
  int pid() const { return pid_; }

 private:
  std::string program_;
  std::string socket_;
  std::function<void(std::function<void()>)> post_;
  int pid_ = -1;
};

// The system side of the services: the daemon job through a service
// manager, the older installer's job file, and the login item as a desktop
// autostart entry.
class DesktopJobs final : public Services::Jobs {
 public:
  // `autostart`: the entry's path; empty takes
  // $XDG_CONFIG_HOME/autostart/bramblecot.desktop (or ~/.config/…).
  // `program`: the command the entry runs; empty takes this process's own.
  // `manager`: who keeps the daemon job; without one the job is absent and
  // cannot be registered. `legacy`: the older installer's job file.
  explicit DesktopJobs(std::string autostart = {}, std::string program = {},
                       std::unique_ptr<ServiceManager> manager = nullptr, std::string legacy = Services::legacyPath);
  Services::Engine engine() override;
  bool engineKnown() override;
  Observers<>::Watch watchEngine(std::function<void()> changed) override;
  bool legacyJob() override;
  void enroll(Services::Answer answer) override;
  void withdraw(Services::Answer answer) override;
  std::optional<std::string> openLoginItems() override;
  std::optional<std::string> openAtLogin() override;
  bool opensAtLogin() override;

  // The entry's Exec value that runs `program` (a path without line breaks).
  static std::string exec(const std::string& program);

 private:
  std::string autostart_;
  std::string program_;
  std::unique_ptr<ServiceManager> manager_;
  std::string legacy_;
};
