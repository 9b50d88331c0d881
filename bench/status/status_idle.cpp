// What the status bubble costs while the app sits idle: the bubble fed by
// the real Daemon model from a harness daemon with five tunnels up (time
// running, so figures change every second), drawn offscreen on a scale-2
// screen. First closed (the bars move), then open (the spots glide, the
// histories polled every 15 s). Prints the CPU time of this process (all
// its threads) and its resident memory for each phase; nothing is asserted.
//
//   bramblecot-status-idle [SECONDS]    (each phase; default 60)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "link/daemon.hpp"
#include "link/link.hpp"
#include "link/wifi.hpp"
#include "status/status_bubble_view.hpp"
#include "status/status_reading.hpp"
#include "testing/harness_process.hpp"
#include "visual/animation.hpp"

namespace {

// Five tunnels on separate addresses, each wanted on its own and up for an
// hour already, so each has an hour of history.
std::string fiveTunnelsUp() {
  nlohmann::json tunnels = nlohmann::json::array();
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    tunnels.push_back({
        {"name", "wg" + n},
        {"label", "Tunnel " + n},
        {"config",
         {"[Interface]", "PrivateKey = 7zRQsXmOD39ogwZ84ZKNWE94gPvin3VqJttx2VVrcpU=", "Address = 10." + n + ".0.7/32",
          "", "[Peer]", "PublicKey = WWmH2/9KYbLrNSo5i821bs9BWJzYBzl+GEK5OLGEwvY=", "AllowedIPs = 10." + n + ".0.0/16",
          "Endpoint = e" + n + ".example.net:51820"}},
        {"policy", {{"auto_on", true}, {"except", nlohmann::json::array()}}},
        {"up_since", -3600},
        {"handshake_age_secs", 5},
    });
  }
  return nlohmann::json{{"tunnels", tunnels}}.dump();
}

// No Wi-Fi at all: the measure is of the bubble and the model's poll, not
// of NetworkManager.
class NoWiFi final : public WiFi::Platform {
 public:
  std::optional<std::string> interfaceSsid() override { return std::nullopt; }
  std::optional<std::vector<std::optional<std::string>>> networkProfiles() override { return std::nullopt; }
  bool watchPath(std::function<void()>) override { return true; }
};

double cpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

struct Phase {
  double cpu0, wall0;
  long rss0;
};

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bramblecot-status-idle [SECONDS]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");

  harness::HarnessOptions running;
  running.frozen = false;
  harness::HarnessProcess harnessDaemon(fiveTunnelsUp(), running);
  QApplication app(argc, argv);

  const seams::Executor executor = [](seams::Job job) {
    QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
  };
  Daemon daemon(executor, Motion::eventLoop(), std::make_unique<Link>(executor, harnessDaemon.socketPath().string()),
                std::make_unique<WiFi>(std::make_unique<NoWiFi>(), Motion::eventLoop(), executor));

  QWidget pane;
  pane.resize(560, 720);
  auto* bubble = new StatusBubbleView(&pane);
  bubble->setGeometry(pane.rect());
  StatusReader reader;
  const auto feed = [&] {
    bubble->setReading(reader.read(daemon.tunnels(), daemon.histories(), daemon.historiesGeneration()));
  };
  const auto watch = daemon.watch([&](Daemon::Field) { feed(); });

  // The pane's history poll while the bubble is open: the asked tunnels,
  // then 15 s after each pass ends.
  std::function<void()> poll = [&] {
    if (!bubble->isOpen()) return;
    std::vector<std::string> names;
    for (const TunnelReading& reading :
         reader.read(daemon.tunnels(), daemon.histories(), daemon.historiesGeneration()).asked())
      names.push_back(reading.id);
    daemon.readHistories(names, [&] { QTimer::singleShot(std::chrono::seconds(15), qApp, [&] { poll(); }); });
  };

  pane.show();
  daemon.start();

  Phase phase{};
  const auto begin = [&](const char* what) {
    std::printf("%s for %d s\n", what, seconds);
    std::fflush(stdout);
    phase = {cpuSeconds(), wallSeconds(), residentKiB()};
  };
  const auto end = [&](const char* what) {
    const double cpu = cpuSeconds() - phase.cpu0, wall = wallSeconds() - phase.wall0;
    const long rss = residentKiB();
    std::printf("%-7s cpu %.2f s over %.1f s = %.2f %% of one core; resident %ld KiB -> %ld KiB (%+ld KiB)\n", what,
                cpu, wall, 100 * cpu / wall, phase.rss0, rss, rss - phase.rss0);
    std::fflush(stdout);
  };

  // A few seconds for the first reports before measuring.
  QTimer::singleShot(std::chrono::seconds(3), &app, [&] {
    std::printf("bars moving: %s\n", bubble->barsMoving() ? "yes" : "no");
    begin("closed");
    QTimer::singleShot(std::chrono::seconds(seconds), &app, [&] {
      end("closed");
      bubble->setOpen(true);
      poll();
      QTimer::singleShot(std::chrono::seconds(3), &app, [&] {
        begin("open");
        QTimer::singleShot(std::chrono::seconds(seconds), &app, [&] {
          end("open");
          const std::size_t rows = bubble->panel() ? bubble->panel()->rowOrder().size() : 0;
          std::printf("rows shown: %zu; histories read: %zu tunnels\n", rows, daemon.histories().size());
          app.quit();
        });
      });
    });
  });
  return app.exec();
}
