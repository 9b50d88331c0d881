#pragma once
// Throwaway app folders, keys and images for the install tests. Keys are
// made at run time; none is kept.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace installtest {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, open to every account (the
// unprivileged runs read from it), removed with all it holds.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// What the app's program does.
enum class Program {
  works,  // exits 0 in its check mode; else notes its start in Contents/started
  fails,  // exits 3 in its check mode
  hangs,  // never ends its check mode
};

struct AppSpec {
  std::string name = "Bramblecot.app";
  std::optional<std::string> identifier = "io.quillfern.bramblecot.menubar";
  std::optional<std::string> version = "2.0";
  Program program = Program::works;
  // Further files, by path inside the bundle.
  std::map<std::string, std::string> files = {{"Contents/Resources/read me.txt", "hello\n"}};
};

// Lays out an app folder in `folder`; its path.
fs::path makeApp(const fs::path& folder, const AppSpec& spec = {});

// A throwaway Ed25519 key in `folder` and its team.
struct Key {
  fs::path path;
  std::string team;
};
Key makeKey(const fs::path& folder, const std::string& name = "key.pem");

// Signs the app with the key (throws on failure).
void sign(const fs::path& app, const Key& key);

// Packs the folders, each under its own name, into a gzip-compressed tar.
void pack(const std::vector<fs::path>& apps, const fs::path& image);

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644));

// The entries of a folder by name (empty when it is missing).
std::vector<std::string> names(const fs::path& folder);

// Starts a process that waits without end, in a group of its own: the
// running app as the hand-over sees it.
pid_t startStandIn();
// Kills and reaps it: a zombie would still answer `kill -0`.
void endStandIn(pid_t pid);
// The status of a child once it has ended, or -1 when it was signalled.
int reap(pid_t pid);

// Runs argv as an unprivileged account (through setpriv when this process
// is root): its exit status and standard output. The program is run from a
// copy in a folder every account may enter, as the build tree may lie in
// one that only root may (a clone under /root).
struct Ran {
  int status = -1;
  std::string out;
};
Ran runUnprivileged(const Scratch& scratch, const std::vector<std::string>& argv);
// The account the unprivileged runs use.
uid_t unprivileged();

// Waits (bounded) for `path` to exist; whether it came.
bool appears(const fs::path& path, int seconds = 20);

}  // namespace installtest
