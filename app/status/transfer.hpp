#pragma once
// Received and sent rates of one tunnel, worked out from the daemon's
// transfer-history samples. Qt-free.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/daemon.hpp"

struct Transfer {
  // One point of a tunnel's history: cumulative byte counts at `at`
  // (Unix seconds).
  struct Sample {
    std::uint64_t at = 0;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    bool operator==(const Sample&) const = default;
  };

  // Bytes per second, one entry per counted pair of samples, oldest first.
  std::vector<double> received;
  std::vector<double> sent;
  double peak = 0;     // the highest rate in either list
  double current = 0;  // the higher of the two newest rates

  // The history window asked of the daemon, in seconds: one hour.
  static constexpr std::uint64_t windowSecs = Daemon::historyWindowSecs;
  // Sparklines never scale below this, so a trickle stays near the midline.
  static constexpr double floorBytesPerSec = 512;

  // Rates from consecutive pairs, in the order given. A pair whose time is
  // not after the previous one adds nothing (the samples are never sorted);
  // a counter that went back counts as 0. Nothing when no pair counts.
  static std::optional<Transfer> of(const std::vector<Sample>& samples);
  // The same over any list whose elements `read` turns into Samples, so a
  // reading takes the daemon's samples without copying them first.
  template <class Samples, class Read>
  static std::optional<Transfer> of(const Samples& samples, Read read);

  // The peak, but at least floorBytesPerSec.
  double scale() const { return peak > floorBytesPerSec ? peak : floorBytesPerSec; }

  // Bytes per second as bits per second: "999 bps", "1.0 Kbps" ... "Gbps".
  // The unit is chosen before rounding, so 124.99 B/s reads "1000 bps".
  static std::string rateLabel(double bytesPerSec);

  bool operator==(const Transfer&) const = default;
};

template <class Samples, class Read>
std::optional<Transfer> Transfer::of(const Samples& samples, Read read) {
  if (samples.size() < 2) return std::nullopt;
  Transfer flow;
  flow.received.reserve(samples.size() - 1);
  flow.sent.reserve(samples.size() - 1);
  Sample before = read(samples[0]);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const Sample now = read(samples[i]);
    if (now.at > before.at) {
      const double dt = static_cast<double>(now.at - before.at);
      const std::uint64_t in = now.received > before.received ? now.received - before.received : 0;
      const std::uint64_t out = now.sent > before.sent ? now.sent - before.sent : 0;
      const double received = static_cast<double>(in) / dt, sent = static_cast<double>(out) / dt;
      flow.received.push_back(received);
      flow.sent.push_back(sent);
      flow.peak = std::max({flow.peak, received, sent});
    }
    before = now;
  }
  if (flow.received.empty()) return std::nullopt;
  flow.current = std::max(flow.received.back(), flow.sent.back());
  return flow;
}
