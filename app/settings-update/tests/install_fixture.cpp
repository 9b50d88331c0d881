#include "install_fixture.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "settings-update/bundle_signature.hpp"
#include "settings-update/image_archive.hpp"

// posix_spawn needs an environment array; passing environ gives each child this process's
// environment.
extern char** environ;

namespace installtest {

// TMPDIR is used only when set and non-empty. mkdtemp creates the folder with mode 0700, so it is
// widened to 0755 to let the unprivileged account enter it.
Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/install-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
  fs::permissions(path_, fs::perms(0755));
}

// Only the error_code overloads are used, so a failure leaves files behind instead of throwing
// from a destructor.
Scratch::~Scratch() {
  std::error_code ignored;
  // Folders a test made read-only must open again before they can go.
  for (fs::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end; it.increment(ignored)) {
    // symlink_status keeps a link to a folder from being followed, so only folders inside the
    // scratch tree get their modes changed.
    if (fs::is_directory(it->symlink_status(ignored))) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, because the stream yields no bytes.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mode is set explicitly after writing, so the result does not depend on the umask. The inner
// scope closes the stream so the bytes are written before the mode changes.
void writeFile(const fs::path& path, const std::string& text, fs::perms mode) {
  fs::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  fs::permissions(path, mode);
}

// Info.json gets only the keys the spec holds, so a reset identifier or version leaves that key
// out entirely.
fs::path makeApp(const fs::path& folder, const AppSpec& spec) {
  const fs::path app = folder / spec.name;
  fs::create_directories(app / "Contents/MacOS");
  nlohmann::json info = nlohmann::json::object();
  if (spec.identifier) info["CFBundleIdentifier"] = *spec.identifier;
  if (spec.version) info["CFBundleShortVersionString"] = *spec.version;
  writeFile(app / "Contents/Info.json", info.dump(2) + "\n");
  // The script runs this line only under --check-runs; otherwise it writes "started" to
  // Contents/started. For hangs, exec replaces the shell with a ten-minute sleep, so the check
  // never returns on its own.
  const char* check = spec.program == Program::works   ? "exit 0"
                      : spec.program == Program::fails ? "exit 3"
                                                       : "exec sleep 600";
  writeFile(app / "Contents/MacOS/Bramblecot",
            std::string("#!/bin/sh\nif [ \"$1\" = --check-runs ]; then ") + check +
                "; fi\necho started > \"$(dirname \"$0\")/../started\"\n",
            fs::perms(0755));
  // Extra files get writeFile's default mode, 0644.
  for (const auto& [path, text] : spec.files) writeFile(app / path, text);
  return app;
}

// BundleSignature calls return error words on failure and nothing on success, so any returned
// value becomes an exception. The team is read back from the new key file.
Key makeKey(const fs::path& folder, const std::string& name) {
  Key key{folder / name, {}};
  if (auto words = BundleSignature::makeKey(key.path.string())) throw std::runtime_error(*words);
  key.team = *BundleSignature::keyTeam(key.path.string());
  return key;
}

void sign(const fs::path& app, const Key& key) {
  if (auto words = BundleSignature::sign(app.string(), key.path.string())) throw std::runtime_error(*words);
}

// A failed close throws too, so an archive that was never finished cannot reach a test.
void pack(const std::vector<fs::path>& apps, const fs::path& image) {
  ImageArchive::Writer writer(image.string());
  for (const auto& app : apps) {
    if (!writer.addTree(app.string())) throw std::runtime_error("cannot pack " + app.string());
  }
  if (!writer.close()) throw std::runtime_error("cannot finish " + image.string());
}

// An error ends the loop, so a missing folder yields an empty list. Sorting lets tests compare
// against fixed vector literals.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A process group of 0 with POSIX_SPAWN_SETPGROUP gives the child a new group whose id is its own
// pid. Without the flag the group attribute is ignored.
pid_t startStandIn() {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // posix_spawn takes non-const char pointers, hence the writable arrays rather than string
  // literals.
  char sleepPath[] = "/bin/sleep", tenMinutes[] = "600";
  char* argv[] = {sleepPath, tenMinutes, nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, sleepPath, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::runtime_error("cannot start the stand-in app");
  return pid;
}

// waitpid is retried only on EINTR. An exit status is always 0 to 255, so -1 alone marks a failed
// wait or a child killed by a signal.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void endStandIn(pid_t pid) {
  ::kill(pid, SIGKILL);
  // Reaping right after SIGKILL keeps the pid from lingering as a zombie.
  reap(pid);
}

// The tests use this one number as both the user id and the group id, for setpriv and for chown.
uid_t unprivileged() { return 65534; }

// given must hold at least the program path, or at throws. Each call overwrites the copy of that
// program in the scratch folder.
Ran runUnprivileged(const Scratch& scratch, const std::vector<std::string>& given) {
  const fs::path program = scratch / ("unprivileged-" + fs::path(given.at(0)).filename().string());
  fs::copy_file(given[0], program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms(0755));
  std::vector<std::string> argv;
  // Only a root process drops privileges; any other account runs the copy as itself.
  if (::geteuid() == 0) {
    argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(unprivileged()),
            "--regid=" + std::to_string(unprivileged()), "--clear-groups", "--"};
  }
  argv.push_back(program.string());
  argv.insert(argv.end(), given.begin() + 1, given.end());
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  int out[2];
  // Both ends are close-on-exec; the dup2 onto standard output is the child's only inherited write
  // end.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Ran ran;
  if (spawned != 0) {
    ::close(out[0]);
    // A spawn failure returns status -1 with no output.
    return ran;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ran.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Output is drained before waiting, so a child filling the pipe cannot block forever.
  ran.status = reap(pid);
  return ran;
}

// Polls every 20 ms. A filesystem error counts as not yet there, and the answer is false once the
// deadline passes.
bool appears(const fs::path& path, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::error_code error;
  while (!fs::exists(path, error)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace installtest
