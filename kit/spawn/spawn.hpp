#pragma once
// Starting a helper program and seeing it end: the one way the app and its
// link start what they run (the harness daemon, the install's check run and
// hand-over, nmcli). A child starts with standard input on /dev/null, default
// signal handling and no blocked signals, whatever the starting thread had
// set, and in a process group of its own, so that one that overstays can be
// killed whole. Qt-free.

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Spawn {

enum class Group {
  own,      // a process group of its own, in this session
  session,  // a session of its own, outliving this process's terminal
};

struct Options {
  // The descriptor that becomes the child's standard output, or -1 for
  // /dev/null. The caller keeps its own copy and closes it.
  int output = -1;
  // When set, standard output and standard error both append to this file,
  // made readable by its owner only when new; `output` is then unused.
  // Otherwise standard error goes to /dev/null.
  std::string log;
  Group group = Group::own;
  // Looks a bare program name up in PATH, as a shell would.
  bool search = false;
  // The child's environment, ending in a null pointer; null for this
  // process's own.
  char* const* environment = nullptr;
};

// Starts `argv` (the program first): its process id, or the system's error
// number when it could not be started, a program that does not exist
// included.
std::expected<pid_t, int> start(const std::vector<std::string>& argv, const Options& options = {});

// Waits for child `pid` until `deadline`: its wait status once it has ended.
// ETIMEDOUT when it is still running then, and it is left running; ECHILD
// when it is no child of this process or was reaped elsewhere.
std::expected<int, int> waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Waits for child `pid` however long it takes: its wait status, or -1 when
// it is no child to wait for.
int reap(pid_t pid);

// Kills the process group `pid` leads, with whatever it started that is
// still in the group, and reaps `pid`. Only for a child not reaped yet:
// until then its id cannot name anyone else's group.
void killGroup(pid_t pid);

// Whether a wait status says the program exited with 0.
bool succeeded(int status);

// Waits for child `pid` until `deadline`: whether it exited with 0 by then.
// One still running at the deadline is killed with its group and reaped;
// one reaped elsewhere counts as failed.
bool endsWellBy(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Milliseconds left until `deadline` for poll(), rounded up so a wait never
// ends just short of it, at most a minute; 0 once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace Spawn
