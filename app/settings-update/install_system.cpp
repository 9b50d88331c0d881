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

#include <signal.h>
#include <unistd.h>

#include "settings-update/app_bundle.hpp"
#include "settings-update/install.hpp"
#include "spawn/spawn.hpp"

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

// Runs `argv` to its end within `limit` seconds: whether it exited with 0.
// One that overstays is killed with its whole group, then reaped.
bool runWithin(const std::vector<std::string>& argv, double limit) {
  const auto pid = Spawn::start(argv);
  if (!pid) return false;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(std::clamp(limit, 0.0, 1e6)));
  return Spawn::endsWellBy(*pid, deadline);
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
  steps.start = [](const std::vector<std::string>& argv) -> pid_t {
    Spawn::Options options;
    options.group = Spawn::Group::session;
    return Spawn::start(argv, options).value_or(-1);
  };
  return steps;
}
