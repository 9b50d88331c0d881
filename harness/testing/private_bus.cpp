/*
 * Runs a private dbus-daemon and stub programs on it for a test. PrivateBus starts the daemon in a
 * fresh folder and keeps the address it prints; BusStub starts a stub pointed at that address
 * through the bus environment variable and reads back its log, one JSON record per line, kept in
 * the bus's folder.
 */
#include "testing/private_bus.hpp"

#include <fstream>

#include "testing/child_process.hpp"

namespace harness {

// A bus that starts is ready within moments; the bound guards a hung one.
constexpr int readyWithinMs = 10'000;

PrivateBus::PrivateBus() : folder_(makeRunDirectory("bus")) {
  const std::string socket = "unix:path=" + (folder_ / "bus").string();
  try {
    // --print-address=1 writes the address to standard output, the pipe startUntilFirstLine reads,
    // so the first line is the address; --nofork keeps the pid the daemon's own.
    const StartedChild bus = startUntilFirstLine(
        {BRAMBLECOT_DBUS_DAEMON, "--config-file=" BRAMBLECOT_PRIVATE_BUS_CONFIG, "--address=" + socket, "--nofork",
         "--nopidfile", "--print-address=1"},
        readyWithinMs, "dbus-daemon");
    pid_ = bus.pid;
    address_ = bus.firstLine;
  } catch (...) {
    std::filesystem::remove_all(folder_);
    throw;
  }
}

PrivateBus::~PrivateBus() {
  stopChild(pid_, readyWithinMs);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

BusStub::BusStub(const PrivateBus& bus, const std::string& as, const std::vector<std::string>& roles,
                 const std::string& logName)
    : log_(bus.folder() / logName) {
  std::vector<std::string> args{BRAMBLECOT_DBUS_STUB, "--bus", as, "--log", log_.string()};
  args.insert(args.end(), roles.begin(), roles.end());
  // Any `as` other than "system" sets the session-bus variable.
  const std::string variable = as == "system" ? "DBUS_SYSTEM_BUS_ADDRESS=" : "DBUS_SESSION_BUS_ADDRESS=";
  pid_ = startUntilFirstLine(args, readyWithinMs, "bramblecot-dbus-stub", {variable + bus.address()}).pid;
}

void BusStub::stop() {
  // stopChild ignores pid_ <= 0, so the destructor's stop after an explicit one does nothing.
  stopChild(pid_, readyWithinMs);
  pid_ = -1;
}

std::vector<nlohmann::json> BusStub::log() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(log_);
  // Each line is parsed as one JSON record; nlohmann::json::parse throws on a line that is not
  // JSON.
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace harness
