/*
 * Decides from the daemon's trouble and the jobs seam whether the services gate is wanted, which
 * remedy and offer a failing socket gets, and carries out the chosen offer. Flags live in the
 * defaults store. On this desktop the jobs are a freedesktop autostart entry written beside its
 * target and renamed into place. The update checker here only counts its calls and always reports
 * a failed check. Versions compare part by part as unsigned numbers.
 */
#include "shell/services.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <unistd.h>

bool harnessMode() { return std::getenv("BRAMBLECOT_SOCKET") != nullptr; }

Services::Services(Defaults& defaults, Jobs& jobs, bool harness)
    : defaults_(defaults), jobs_(jobs), harness_(harness) {}

bool Services::wantsSetup(const std::optional<DaemonTrouble>& trouble) const {
  // Setup is wanted only when the daemon is not running and neither a legacy job nor an installed
  // engine exists to start it.
  if (!trouble || !trouble->isNotRunning()) return false;
  return !jobs_.legacyJob() && jobs_.engine() == Engine::absent;
}

bool Services::startsItself(const std::optional<DaemonTrouble>& trouble) const {
  // The test harness never counts as starting itself, even with a running engine.
  if (!trouble || !trouble->isNotRunning() || harness_) return false;
  return !jobs_.legacyJob() && jobs_.engine() == Engine::running;
}

bool Services::loginOffered() const { return defaults_.boolean(loginOfferedKey).value_or(false); }
void Services::setLoginOffered(bool value) { defaults_.setBoolean(loginOfferedKey, value); }
bool Services::wantsCli() const { return defaults_.boolean(wantsCliKey).value_or(false); }
void Services::setWantsCli(bool value) { defaults_.setBoolean(wantsCliKey, value); }
bool Services::reminders() const { return defaults_.boolean(remindersKey).value_or(false); }

namespace {

std::string defaultAutostart() {
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is ignored, as the base directory spec requires; without HOME
  // either, the path is empty and openAtLogin refuses.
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
  // The running program's own path; empty when the link cannot be read.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace

// An empty argument picks the user's autostart path or this program's path; tests pass their own.
DesktopJobs::DesktopJobs(std::string autostart, std::string program)
    : autostart_(autostart.empty() ? defaultAutostart() : std::move(autostart)),
      program_(program.empty() ? ownProgram() : std::move(program)) {}

// freedesktop.org desktop entry format: the path is one quoted argument, in which
// ", `, $ and \ take a backslash; the value is then a string, whose own
// escaping doubles every backslash; and a literal % is written %%.
std::string DesktopJobs::exec(const std::string& program) {
  // Example: /opt/a"b%c becomes "/opt/a\\"b%%c", and one backslash becomes four: the quoting
  // backslash and the backslash, each doubled by the string escaping.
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

// Each of these returns an error text; nothing would mean the action worked.
std::optional<std::string> DesktopJobs::install() { return "no daemon job is registered by this app on this system"; }

std::optional<std::string> DesktopJobs::restart() {
  return "no daemon job is registered by this app on this system";
}

std::optional<std::string> DesktopJobs::openLoginItems() {
  return "this system keeps no settings of what starts at login";
}

bool DesktopJobs::opensAtLogin() {
  std::error_code error;
  return !autostart_.empty() && std::filesystem::is_regular_file(autostart_, error);
}

std::optional<std::string> DesktopJobs::openAtLogin() {
  if (autostart_.empty()) return "no home folder to keep the autostart entry in";
  if (program_.empty()) return "this program's own path cannot be read";
  // A line break would end the Exec key early and start another line of the entry.
  if (program_.find_first_of("\n\r") != std::string::npos) return "this program's path holds a line break";
  const std::filesystem::path target(autostart_);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return target.parent_path().string() + ": " + error.message();

  // Written beside the target and renamed over it, so a reader never sees
  // half an entry.
  const std::string text = "[Desktop Entry]\nType=Application\nName=Bramblecot\nExec=" + exec(program_) +
                           "\nX-GNOME-Autostart-enabled=true\n";
  const std::filesystem::path partial = target.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      // errno is kept before remove can change it; EIO stands in when the stream failed without
      // setting it.
      const int saved = errno;
      std::filesystem::remove(partial, error);
      return partial.string() + ": " + std::strerror(saved ? saved : EIO);
    }
  }
  // The rename replaces any existing entry in one step; on failure the partial file is removed so
  // no stray entry is left.
  std::filesystem::rename(partial, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return target.string() + ": " + error.message();
  }
  return std::nullopt;
}

namespace {

// One dot-separated part as an unsigned number; nothing when it is empty,
// holds anything but digits, or overflows.
std::optional<std::uint64_t> part(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks value * 10 + digit against UINT64_MAX before computing it, so the sum never wraps.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Every part must be digits: "1..2", ".1" and "1." all give nothing.
std::optional<std::vector<std::uint64_t>> parts(std::string_view version) {
  std::vector<std::uint64_t> out;
  for (;;) {
    const auto dot = version.find('.');
    const auto value = part(version.substr(0, dot));
    if (!value) return std::nullopt;
    out.push_back(*value);
    if (dot == std::string_view::npos) return out;
    version.remove_prefix(dot + 1);
  }
}

}  // namespace

// Missing parts count as zero, so "1.2" equals "1.2.0" and is not newer, while "1.10" is newer
// than "1.9"; an unreadable version on either side is never newer.
bool Updates::newer(std::string_view version, std::string_view than) {
  const auto a = parts(version);
  const auto b = parts(than);
  if (!a || !b) return false;
  const std::size_t n = std::max(a->size(), b->size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < a->size() ? (*a)[i] : 0;
    const std::uint64_t y = i < b->size() ? (*b)[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::optional<std::string> Updates::newerThan(std::string_view version) const {
  if (latest && newer(latest->version, version)) return latest->version;
  return std::nullopt;
}

// Only records the request: the count of downloads and the last continuation.
void Updates::download(Then then) {
  ++downloads;
  lastDownload = then;
}

// There is no update server here: each check answers failed at once, before returning.
void Updates::check(std::string_view, std::function<void(Checked)> done) {
  done(Checked{Checked::Kind::failed, noServer});
}

void Updates::setAside() { ++setAsides; }

Services::Socket Services::socketOf(const std::optional<DaemonTrouble>& trouble) {
  // No trouble, or a refusal of permission, means something answered on the socket.
  if (!trouble || trouble->isNotPermitted()) return Socket::answering;
  return trouble->isNotRunning() ? Socket::quiet : Socket::hung;
}

std::optional<Services::Remedy> Services::remedy(Socket socket, const std::function<Engine()>& engine,
                                                 const std::function<bool()>& legacyJob) {
  switch (socket) {
    case Socket::answering:
      return std::nullopt;
    case Socket::quiet:
      // A legacy job is checked before the engine and always sends the user to the installer.
      if (legacyJob()) return Remedy::installer;
      switch (engine()) {
        case Engine::running:
          return Remedy::failing;
        case Engine::absent:
          return Remedy::install;
        case Engine::needsApproval:
          return Remedy::approve;
        case Engine::notCarried:
          return Remedy::installer;
      }
      // Reached only for a value outside Engine's enumerators.
      return std::nullopt;
    case Socket::hung:
      // A hung daemon is restarted only when the engine alone runs it; otherwise the user is sent
      // to the login items.
      if (legacyJob() || engine() != Engine::running) return Remedy::loginItems;
      return Remedy::restart;
  }
  return std::nullopt;
}

// Only install, approve and restart have an action; every other remedy offers nothing.
Services::Offer Services::offer(const std::optional<Remedy>& remedy) {
  if (!remedy) return Offer::nothing;
  switch (*remedy) {
    case Remedy::install:
      return Offer::install;
    case Remedy::approve:
      return Offer::approve;
    case Remedy::restart:
      return Offer::restart;
    default:
      return Offer::nothing;
  }
}

// Returns the job's error text, or nothing when it succeeded or nothing was offered.
std::optional<std::string> Services::act(Offer offer) {
  switch (offer) {
    case Offer::nothing:
      return std::nullopt;
    case Offer::install:
      return jobs_.install();
    case Offer::approve:
      return jobs_.openLoginItems();
    case Offer::restart:
      return jobs_.restart();
  }
  return std::nullopt;
}
