/*
 * Decides, from the trouble reaching the daemon and the state of its job, whether the user must
 * set the services up and which remedy and button to offer, then carries out the chosen offer.
 * socketOf feeds remedy, remedy feeds offer, and act performs it. Services keeps the set-up flags
 * in Defaults and hands all job work to a Jobs. DesktopJobs is that Jobs on a desktop: it passes
 * the daemon job to an optional ServiceManager and keeps the login item as an autostart entry.
 * HarnessManager is a ServiceManager that starts and stops the harness daemon as a child whose pid
 * it tracks.
 */
#include "settings-update/services.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spawn/spawn.hpp"

// True only when harness mode is on and the switch holds exactly "1"; "true" or "01" leave it off.
bool unattendedTest() {
  const char* on = std::getenv(unattendedSwitch);
  return harnessMode() && on && std::string_view(on) == "1";
}

Services::Services(Defaults& defaults, Jobs& jobs, bool harness)
    : defaults_(defaults), jobs_(jobs), harness_(harness) {}

bool Services::wantsSetup(const std::optional<DaemonTrouble>& trouble) const {
  if (!trouble || !trouble->isNotRunning()) return false;
  // While the job's state is unknown this answers false, so a guess never brings up the set-up.
  return !jobs_.legacyJob() && jobs_.engineKnown() && jobs_.engine() == Engine::absent;
}

bool Services::startsItself(const std::optional<DaemonTrouble>& trouble) const {
  // Harness mode always answers false.
  if (!trouble || !trouble->isNotRunning() || harness_) return false;
  return !jobs_.legacyJob() && jobs_.engineKnown() && jobs_.engine() == Engine::running;
}

bool Services::loginOffered() const { return defaults_.boolean(loginOfferedKey).value_or(false); }
void Services::setLoginOffered(bool value) { defaults_.setBoolean(loginOfferedKey, value); }
bool Services::wantsCli() const { return defaults_.boolean(wantsCliKey).value_or(false); }
void Services::setWantsCli(bool value) { defaults_.setBoolean(wantsCliKey, value); }
bool Services::reminders() const { return defaults_.boolean(remindersKey).value_or(false); }
// Unlike the getters above, a key never stored reads as true, so the gate's switches start on.
bool Services::offered(const char* key) const { return defaults_.boolean(key).value_or(true); }

void Services::keep(bool reminders, bool cli) {
  defaults_.setBoolean(remindersKey, reminders);
  defaults_.setBoolean(wantsCliKey, cli);
}

bool Services::cliLinked() const {
  std::error_code error;
  // exists follows links, so a broken link, like a path whose status cannot be read, counts as not
  // installed.
  return std::filesystem::exists(toolPath_, error);
}

void Services::askToNotify() {
  if (askedToNotify_) return;
  // The flag is set even when no asker is set, and before asking, so an asker that calls back in
  // does not ask twice.
  askedToNotify_ = true;
  if (notifyAsker_) notifyAsker_();
}

void Services::install(Answer answer) { jobs_.enroll(std::move(answer)); }

void Services::restart(Answer answer) {
  // Words from the withdrawal go straight to the caller; only a clean withdrawal goes on to
  // install, which answers through the same callback.
  jobs_.withdraw([this, answer = std::move(answer)](std::optional<std::string> words) mutable {
    if (words) return answer(std::move(words));
    install(std::move(answer));
  });
}

namespace {

std::string defaultAutostart() {
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is passed over for HOME; with neither, the empty answer makes
  // openAtLogin fail and opensAtLogin false.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return (base / "autostart" / "bramblecot.desktop").string();
}

std::string ownProgram() {
  std::error_code error;
  // Empty when the link cannot be read; callers treat empty as an unknown path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace

DesktopJobs::DesktopJobs(std::string autostart, std::string program, std::unique_ptr<ServiceManager> manager,
                         std::string legacy)
    : autostart_(autostart.empty() ? defaultAutostart() : std::move(autostart)),
      program_(program.empty() ? ownProgram() : std::move(program)),
      manager_(std::move(manager)),
      legacy_(std::move(legacy)) {}

// Without a manager the job is absent and known, so wantsSetup can answer true while enroll can
// only fail.
Services::Engine DesktopJobs::engine() { return manager_ ? manager_->status() : Services::Engine::absent; }

bool DesktopJobs::engineKnown() { return !manager_ || manager_->known(); }

Observers<>::Watch DesktopJobs::watchEngine(std::function<void()> changed) {
  if (!manager_) return {};
  return manager_->changes.watch(std::move(changed));
}

bool DesktopJobs::legacyJob() {
  // A path that cannot be seen counts as absent.
  std::error_code error;
  return std::filesystem::exists(legacy_, error);
}

void DesktopJobs::enroll(Services::Answer answer) {
  if (!manager_) return answer("no service manager keeps the daemon job on this system");
  manager_->enroll(std::move(answer));
}

void DesktopJobs::withdraw(Services::Answer answer) {
  if (!manager_) return answer("no service manager keeps the daemon job on this system");
  manager_->withdraw(std::move(answer));
}

HarnessManager::HarnessManager(std::string program, std::string socket, std::function<void(std::function<void()>)> post)
    : program_(std::move(program)), socket_(std::move(socket)), post_(std::move(post)) {}

std::string HarnessManager::besideSelf() {
  const std::string self = ownProgram();
  if (self.empty()) return {};
  return (std::filesystem::path(self).parent_path() / "bramblecot-harness").string();
}

Services::Engine HarnessManager::status() {
  if (pid_ > 0) {
    int status = 0;
    // With WNOHANG, 0 means the child still lives; any other result, whether it was reaped now or
    // the wait failed, forgets the pid.
    if (::waitpid(pid_, &status, WNOHANG) == 0) return Services::Engine::running;
    pid_ = -1;
  }
  // This manager never answers needsApproval: it is running, absent, or notCarried when the daemon
  // cannot be executed.
  if (program_.empty() || ::access(program_.c_str(), X_OK) != 0) return Services::Engine::notCarried;
  return Services::Engine::absent;
}

void HarnessManager::enroll(Services::Answer answer) {
  std::optional<std::string> words;
  // A daemon this object already runs counts as success and answers nothing.
  if (status() == Services::Engine::running) {
    // Already running: nothing to do.
  } else if (program_.empty() || ::access(program_.c_str(), X_OK) != 0) {
    words = "the harness daemon is not beside this program";
  } else {
    // Its output and errors go to a log beside the socket.
    Spawn::Options options;
    options.log = socket_ + ".log";
    options.group = Spawn::Group::session;
    const auto pid = Spawn::start({program_, "--socket", socket_}, options);
    if (!pid) {
      // The failure comes back as an errno value, turned into words here.
      words = program_ + ": " + std::strerror(pid.error());
    } else {
      pid_ = *pid;
    }
  }
  // Each branch answers through post_, with words only for a missing program or a failed start.
  post_([answer = std::move(answer), words = std::move(words)] { answer(words); });
}

void HarnessManager::withdraw(Services::Answer answer) {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // The daemon ends at once on a termination request; one that does not
    // within two seconds is killed.
    const auto ended = Spawn::waitUntil(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    // A wait that fails for any reason other than the two seconds running out sends no SIGKILL.
    if (!ended && ended.error() == ETIMEDOUT) {
      ::kill(pid_, SIGKILL);
      Spawn::reap(pid_);
    }
    pid_ = -1;
  }
  // Answers nothing in every case, also when this object started no daemon.
  post_([answer = std::move(answer)] { answer(std::nullopt); });
}

// freedesktop.org desktop entry format: the path is one quoted argument, in which
// ", `, $ and \ take a backslash; the value is then a string, whose own
// escaping doubles every backslash; and a literal % is written %%.
std::string DesktopJobs::exec(const std::string& program) {
  // Worked example: /a"b%c gives "/a\\"b%%c" with its quotes, and each backslash in the path
  // becomes four.
  std::string out = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::optional<std::string> DesktopJobs::openLoginItems() {
  // Always answers failure words; act discards them.
  return "this system keeps no settings of what starts at login";
}

bool DesktopJobs::opensAtLogin() {
  std::error_code error;
  // Only a regular file counts; the entry's contents are not read.
  return !autostart_.empty() && std::filesystem::is_regular_file(autostart_, error);
}

std::optional<std::string> DesktopJobs::openAtLogin() {
  if (autostart_.empty()) return "no home folder to keep the autostart entry in";
  if (program_.empty()) return "this program's own path cannot be read";
  // A line break would end the Exec key early and start a line of its own in the entry.
  if (program_.find_first_of("\n\r") != std::string::npos) return "this program's path holds a line break";
  const std::filesystem::path target(autostart_);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return target.parent_path().string() + ": " + error.message();

  // Written beside the target and renamed over it, so a reader never sees
  // half an entry.
  const std::string text = "[Desktop Entry]\nType=Application\nName=Bramblecot\nExec=" + exec(program_) +
                           "\nX-GNOME-Autostart-enabled=true\n";
  // A stale partial file from an earlier try is truncated, not appended to.
  const std::filesystem::path partial = target.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      // errno is saved before remove can overwrite it; EIO stands in when the stream failed
      // without setting errno.
      const int saved = errno;
      std::filesystem::remove(partial, error);
      return partial.string() + ": " + std::strerror(saved ? saved : EIO);
    }
  }
  // Renaming within one folder replaces an existing entry in one step.
  std::filesystem::rename(partial, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return target.string() + ": " + error.message();
  }
  return std::nullopt;
}

Services::Socket Services::socketOf(const std::optional<DaemonTrouble>& trouble) {
  // Not being permitted means a daemon is there and refusing, so no remedy applies.
  if (!trouble || trouble->isNotPermitted()) return Socket::answering;
  return trouble->isNotRunning() ? Socket::quiet : Socket::hung;
}

std::optional<Services::Remedy> Services::remedy(Socket socket, const std::function<Engine()>& engine,
                                                 const std::function<bool()>& legacyJob) {
  switch (socket) {
    case Socket::answering: return std::nullopt;
    case Socket::quiet:
      // A legacy job always leads to the installer, and then the job's state is never asked.
      if (legacyJob()) return Remedy::installer;
      switch (engine()) {
        case Engine::running: return Remedy::failing;
        case Engine::absent: return Remedy::install;
        case Engine::needsApproval: return Remedy::approve;
        case Engine::notCarried: return Remedy::installer;
      }
      // Reached only if engine answers a value outside the enum.
      return std::nullopt;
    case Socket::hung:
      // The || stops at a legacy job without asking the engine; only a running job can be
      // restarted.
      if (legacyJob() || engine() != Engine::running) return Remedy::loginItems;
      return Remedy::restart;
  }
  return std::nullopt;
}

// Example: quiet socket, no legacy job, needsApproval gives Remedy::approve and so Offer::approve;
// failing, loginItems and installer offer no button.
Services::Offer Services::offer(const std::optional<Remedy>& remedy) {
  if (!remedy) return Offer::nothing;
  switch (*remedy) {
    case Remedy::install: return Offer::install;
    case Remedy::approve: return Offer::approve;
    case Remedy::restart: return Offer::restart;
    default: return Offer::nothing;
  }
}

void Services::act(Offer offer, Answer answer) {
  switch (offer) {
    case Offer::nothing: return answer(std::nullopt);
    case Offer::install: return install(std::move(answer));
    // The window's failure words are dropped and the answer is nothing either way.
    case Offer::approve: (void)jobs_.openLoginItems(); return answer(std::nullopt);
    case Offer::restart: return restart(std::move(answer));
  }
}
