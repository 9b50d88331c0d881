#pragma once
// A D-Bus bus of the test's own and the stand-in desktop services on it.
// Both are real programs, started here and stopped by their pids.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace harness {

// A dbus-daemon on a socket in a fresh folder, with no service folders:
// only what the test starts answers on it. Throws std::runtime_error when
// it cannot start.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The bus's address, for DBUS_SESSION_BUS_ADDRESS and the like.
  const std::string& address() const { return address_; }
  // A folder that lives as long as the bus, for logs and sockets.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string address_;
  pid_t pid_ = -1;
};

// bramblecot-dbus-stub on `bus`, taken as its system or session bus
// (`as`: "system" or "session"), playing `roles` ("--notifications",
// "actions,body", ...), writing its log in the bus's folder under `logName`.
class BusStub {
 public:
  BusStub(const PrivateBus& bus, const std::string& as, const std::vector<std::string>& roles,
          const std::string& logName = "stub.log");
  ~BusStub() { stop(); }
  BusStub(const BusStub&) = delete;
  BusStub& operator=(const BusStub&) = delete;

  // Ends it; its names leave the bus. The log stays readable.
  void stop();
  const std::filesystem::path& logPath() const { return log_; }
  // Its log so far, a record per call.
  std::vector<nlohmann::json> log() const;

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

}  // namespace harness
