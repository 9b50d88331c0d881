// bramblecot-harness: a stand-in for the tunnel daemon that answers the
// control protocol on a Unix socket, simulates tunnels over time, and takes
// orders from tests on a second socket. It never touches a network interface,
// runs no hooks and needs no privileges.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

#include "request_log.hpp"
#include "server.hpp"
#include "state_file.hpp"
#include "world.hpp"

namespace {

constexpr const char* usage =
    "usage: bramblecot-harness [--socket PATH] [--control PATH] [--fixture FILE]\n"
    "                          [--state DIR] [--log FILE] [--frozen]\n"
    "\n"
    "  --socket PATH   the control socket (default: $BRAMBLECOT_SOCKET)\n"
    "  --control PATH  the test control channel (default: the socket path + \".control\")\n"
    "  --fixture FILE  the starting state (see harness/README.md); default: no tunnels\n"
    "  --state DIR     keep the state in DIR across restarts (DIR/state.json)\n"
    "  --log FILE      log every request line, secrets redacted, as JSON lines\n"
    "  --frozen        simulated time moves only on the control command `advance`\n";

// Runtime failures exit with 1; argument errors return 2 instead.
int fail(const std::string& message) {
  std::cerr << "bramblecot-harness: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // With SIGPIPE ignored, writing to a client that has hung up fails with an error instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::optional<std::string> socket, control, fixture, stateDir, log;
  bool frozen = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the flag's value; at the end of argv it returns false, giving the
    // "needs a value" error.
    auto value = [&](std::optional<std::string>& into) -> bool {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--socket") ok = value(socket);
    else if (arg == "--control") ok = value(control);
    else if (arg == "--fixture") ok = value(fixture);
    else if (arg == "--state") ok = value(stateDir);
    else if (arg == "--log") ok = value(log);
    else if (arg == "--frozen") frozen = true;
    else if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    } else {
      std::cerr << "bramblecot-harness: unknown argument: " << arg << "\n" << usage;
      return 2;
    }
    if (!ok) {
      std::cerr << "bramblecot-harness: " << arg << " needs a value\n" << usage;
      return 2;
    }
  }
  if (!socket) {
    // The environment is consulted only when --socket was not given; an empty path from either
    // source is refused below.
    if (const char* env = std::getenv("BRAMBLECOT_SOCKET")) socket = env;
  }
  if (!socket || socket->empty()) {
    std::cerr << "bramblecot-harness: give --socket PATH or set BRAMBLECOT_SOCKET\n" << usage;
    return 2;
  }
  if (!control) control = *socket + ".control";

  std::optional<std::filesystem::path> statePath;
  // With neither fixture nor saved state, the world starts from an empty object.
  std::string startText = "{}";
  bool fromSavedState = false;
  if (fixture) {
    auto text = harness::readIfPresent(*fixture);
    if (!text) return fail(text.error());
    if (!*text) return fail("no fixture at " + *fixture);
    startText = **text;
  }
  if (stateDir) {
    auto prepared = harness::prepareStateDirectory(*stateDir);
    if (!prepared) return fail(prepared.error());
    statePath = std::filesystem::path(*stateDir) / "state.json";
    auto saved = harness::readIfPresent(*statePath);
    if (!saved) return fail(saved.error());
    // A saved state, when present, replaces the fixture, and the error message then names the
    // state file.
    if (*saved) {
      startText = **saved;
      fromSavedState = true;
    }
  }
  auto world = harness::World::fromFixture(startText, {.frozen = frozen});
  if (!world)
    return fail((fromSavedState ? "the saved state " + statePath->native() + ": " : std::string("the fixture: ")) +
                world.error());

  // Writes only when the world reports a change; a failed write is printed but the daemon keeps
  // serving.
  auto persist = [&] {
    if (!statePath || !world->takeDirty()) return;
    auto written = harness::writeAtomically(*statePath, world->snapshot());
    if (!written) std::cerr << "bramblecot-harness: " << written.error() << "\n";
  };
  if (statePath) {
    // The state is written once at start so the file exists and matches the world from the
    // beginning; failing here is fatal.
    auto written = harness::writeAtomically(*statePath, world->snapshot());
    if (!written) return fail(written.error());
  }

  // Without --log an empty path is passed and the log is not given to the server.
  harness::RequestLog requestLog(log ? std::filesystem::path(*log) : std::filesystem::path());
  // errno is read right after the open that RequestLog attempted.
  if (!requestLog.ok()) return fail("cannot open the log " + *log + ": " + std::strerror(errno));

  harness::Server server({.socket = *socket, .control = *control},
                         {
                             .answer =
                                 [&](std::uint64_t connection, std::string_view line) {
                                   // Persisting after each answer keeps the state file in step
                                   // with every request that changed the world.
                                   std::string reply = world->answer(connection, line);
                                   persist();
                                   return reply;
                                 },
                             .closed = [&](std::uint64_t connection) { world->connectionClosed(connection); },
                             .control =
                                 [&](std::string_view line) {
                                   // Control commands persist the same way as product requests.
                                   std::string reply = world->control(line);
                                   persist();
                                   return reply;
                                 },
                             .now = [&] { return world->now(); },
                         },
                         log ? &requestLog : nullptr);
  // Listening fails before "ready" is printed, so the parent never connects to a socket that is
  // not there.
  auto listening = server.listen();
  if (!listening) return fail(listening.error());
  // Whoever started us waits for this line before it connects.
  std::cout << "ready " << *socket << std::endl;
  // Blocks until the server stops; the final snapshot is then written, and a failed write gives
  // exit status 1.
  server.run();
  if (statePath) {
    auto written = harness::writeAtomically(*statePath, world->snapshot());
    if (!written) return fail(written.error());
  }
  return 0;
}
