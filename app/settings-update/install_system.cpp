// Install's steps on Linux: the image unpacked into a private folder under
// the user's cache folder (a temporary folder may be mounted noexec, which
// would fail every check run) and named for the process that made it, the
// check run bounded, copies and deletions
// that never follow a link, and the hand-over in a session of its own.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings-update/app_bundle.hpp"
#include "settings-update/install.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* leftoverPrefix = "image-";

fs::path cacheFolder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    return fs::path(cache) / "bramblecot" / "images";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".cache" / "bramblecot" / "images";
}

// Starts `argv` with all three streams on /dev/null, default signal
// handling and no blocked signals; `session`: in a session of its own, else
// in a process group of its own. The process id, or -1.
pid_t spawn(const std::vector<std::string>& argv, bool session) {
  if (argv.empty()) return -1;
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

// Runs `argv` to its end within `limit` seconds: whether it exited with 0.
// One that overstays is killed with its whole group, then reaped.
bool runWithin(const std::vector<std::string>& argv, double limit) {
  const pid_t pid = spawn(argv, false);
  if (pid < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  const auto left = [deadline] {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
  };
  int status = 0;
  bool ended = false;
  const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (watch >= 0) {
    while (!ended && left() > 0) {
      pollfd wait{watch, POLLIN, 0};
      const int ready = ::poll(&wait, 1, left());
      if (ready < 0 && errno != EINTR) break;
      ended = ready > 0;
    }
    ::close(watch);
  } else {
    // Without process descriptors: look every 10 ms.
    while (!ended && left() > 0) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (done < 0 && errno != EINTR) break;
      ::poll(nullptr, 0, std::min(10, left()));
    }
  }
  // Until it is reaped its id names its group, so the kill reaches nothing
  // else.
  if (!ended) ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool copyTree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const auto status = fs::symlink_status(from, error);
  if (error) return false;
  if (fs::is_symlink(status)) {
    const fs::path target = fs::read_symlink(from, error);
    if (error) return false;
    fs::create_symlink(target, to, error);
    return !error;
  }
  if (fs::is_regular_file(status)) {
    return fs::copy_file(from, to, fs::copy_options::none, error) && !error;
  }
  if (!fs::is_directory(status) || !fs::create_directory(to, error) || error) return false;
  fs::permissions(to, status.permissions(), error);
  if (error) return false;
  for (fs::directory_iterator it(from, error), end; it != end; it.increment(error)) {
    if (error || !copyTree(it->path(), to / it->path().filename())) return false;
  }
  return !error;
}

}  // namespace

Install::Steps Install::system(std::string cache, double limit, ImageArchive::Limits limits) {
  const fs::path root = cache.empty() ? cacheFolder() : fs::path(cache);
  Steps steps;
  steps.running = [] { return AppBundle::running(); };
  steps.writable = [](const std::string& path) { return ::access(path.c_str(), W_OK) == 0; };
  steps.attach = [root, limits](const std::string& image) -> std::optional<std::string> {
    std::error_code error;
    fs::create_directories(root, error);
    if (error) return std::nullopt;
    // Folders left by a process that ended before removing its own; a
    // living one's, this process's included, are in use.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with(leftoverPrefix)) continue;
      const long owner = std::strtol(name.c_str() + std::string_view(leftoverPrefix).size(), nullptr, 10);
      if (owner > 0 && (owner == ::getpid() || ::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)) continue;
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
    std::string folder = (root / leftoverPrefix).string() + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(folder.data())) return std::nullopt;
    if (!ImageArchive::unpack(image, folder, limits)) {
      fs::remove_all(folder, error);
      return std::nullopt;
    }
    return folder;
  };
  steps.detach = [](const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  };
  steps.assess = [limit](const std::string& app) {
    return runWithin({(fs::path(app) / AppBundle::programPath).string(), AppBundle::checkRuns}, limit);
  };
  steps.copy = [](const std::string& from, const std::string& to) { return copyTree(from, to); };
  steps.remove = [](const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  };
  steps.start = [](const std::vector<std::string>& argv) { return spawn(argv, true); };
  return steps;
}
