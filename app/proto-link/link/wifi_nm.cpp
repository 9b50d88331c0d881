// The Wi-Fi reader's platform on Linux: NetworkManager through nmcli, run by
// argument vector (never through a shell), and network path changes from the
// kernel's routing socket.

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/link.hpp"
#include "link/wifi.hpp"
#include "seams/worker_loop.hpp"
#include "spawn/spawn.hpp"

extern char** environ;

namespace {

// More output than any real profile list; past it nmcli is not trusted.
constexpr std::size_t maxOutput = 1u << 20;

using Steady = std::chrono::steady_clock;

// Runs `argv` with stdin and stderr on /dev/null and gives its standard
// output, or nullopt when it cannot be started, does not exit with 0, or has
// not finished within `limit`. A hung NetworkManager makes nmcli wait without
// end, and the caller is the app's poll: a run that overstays is killed, with
// whatever it started, and reaped. Messages are kept in the C locale so "yes"
// stays "yes"; texts stay UTF-8.
std::optional<std::string> run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;

  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view e(*entry);
    if (e.starts_with("LC_ALL=") || e.starts_with("LANGUAGE=") || e.starts_with("LANG=")) continue;
    environment.emplace_back(e);
  }
  environment.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A group of its own, so that an overstaying run is killed whole, helpers
  // that hold its output open included.
  Spawn::Options options;
  options.output = out[1];
  options.group = Spawn::Group::own;
  options.search = true;
  options.environment = envp.data();
  const auto pid = Spawn::start(argv, options);
  ::close(out[1]);
  if (!pid) {
    ::close(out[0]);
    return std::nullopt;
  }

  const Steady::time_point deadline = Steady::now() + limit;
  std::string output;
  bool complete = false;  // the output ended, within the limit and below the size bound
  std::array<char, 4096> buffer;
  for (;;) {
    pollfd wait{out[0], POLLIN, 0};
    const int ready = ::poll(&wait, 1, Spawn::millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) complete = true;
    if (n <= 0 || output.size() + static_cast<std::size_t>(n) > maxOutput) break;
    output.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(out[0]);

  if (!complete) {
    Spawn::killGroup(*pid);
    return std::nullopt;
  }
  // The output can end before the program does: it has what is left of the
  // limit to exit.
  if (!Spawn::endsWellBy(*pid, deadline)) return std::nullopt;
  return output;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Splits one line of nmcli's terse output, where ':' inside a field is
// written "\:" and a backslash "\\".
std::vector<std::string> fields(std::string_view line) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out.back().push_back(line[++i]);
    } else if (line[i] == ':') {
      out.emplace_back();
    } else {
      out.back().push_back(line[i]);
    }
  }
  return out;
}

class NetworkManager final : public WiFi::Platform {
 public:
  NetworkManager(std::string nmcli, std::chrono::milliseconds limit, WiFi::ErrorSink errors)
      : nmcli_(std::move(nmcli)), limit_(limit), errors_(errors ? std::move(errors) : Link::standardError) {}

  ~NetworkManager() override {
    if (watcher_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
      watcher_.join();
    }
    if (stop_ >= 0) ::close(stop_);
  }

  std::optional<std::string> interfaceSsid() override {
    // The access points NetworkManager already knows, without a new scan;
    // the one in use is marked "yes".
    auto output = run(
        {nmcli_, "--terse", "--escape", "yes", "--fields", "ACTIVE,SSID", "device", "wifi", "list", "--rescan", "no"},
        limit_);
    if (!output) return std::nullopt;
    for (const auto& line : lines(*output)) {
      auto parts = fields(line);
      if (parts.size() == 2 && parts[0] == "yes") return parts[1];
    }
    return std::nullopt;
  }

  std::optional<std::vector<std::optional<std::string>>> networkProfiles() override {
    auto listing = run({nmcli_, "--terse", "--escape", "yes", "--fields", "TYPE,UUID", "connection", "show"}, limit_);
    if (!listing) return std::nullopt;
    std::vector<std::optional<std::string>> names;
    for (const auto& line : lines(*listing)) {
      auto parts = fields(line);
      if (parts.size() != 2 || parts[0] != "802-11-wireless") continue;
      auto ssid = run(
          {nmcli_, "--escape", "no", "--get-values", "802-11-wireless.ssid", "connection", "show", "uuid", parts[1]},
          limit_);
      if (!ssid) {
        names.emplace_back();
        continue;
      }
      if (!ssid->empty() && ssid->back() == '\n') ssid->pop_back();
      names.emplace_back(std::move(*ssid));
    }
    if (names.empty()) return std::nullopt;
    return names;
  }

  bool watchPath(std::function<void()> changed) override {
    // Without the watch a cached name outlives a change of network by up to
    // the cache's life: worth a word, not worth stopping for.
    const auto unwatched = [this](const char* step) {
      errors_(std::string("bramblecot (wifi): network changes go unseen: ") + step + ": " + std::strerror(errno) +
              "\n");
      return false;
    };
    const int route = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (route < 0) return unwatched("routing socket");
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
      unwatched("eventfd");
      ::close(route);
      return false;
    }
    if (::bind(route, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      unwatched("bind");
      ::close(route);
      return false;
    }
    watcher_ = std::thread([route, stop = stop_, changed = std::move(changed)] {
      WorkerLoop::nameThisThread(WiFi::label);
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      std::array<char, 16384> buffer;
      for (;;) {
        pollfd waits[2] = {{route, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents) break;
        if (waits[0].revents & (POLLIN | POLLERR)) {
          // One notice per batch of kernel messages is enough to empty a
          // cache. Messages the kernel dropped for want of room (ENOBUFS)
          // were changes too; the watch goes on.
          bool any = false;
          for (;;) {
            const auto got = ::recv(route, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got <= 0 && !(got < 0 && errno == ENOBUFS)) break;
            any = true;
          }
          if (any) changed();
        } else if (waits[0].revents) {
          break;
        }
      }
      ::close(route);
    });
    return true;
  }

 private:
  std::string nmcli_;
  std::chrono::milliseconds limit_;
  WiFi::ErrorSink errors_;
  int stop_ = -1;
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<WiFi::Platform> WiFi::networkManager(std::string nmcli, std::chrono::milliseconds limit,
                                                     ErrorSink errors) {
  return std::make_unique<NetworkManager>(std::move(nmcli), limit, std::move(errors));
}
