#include "status/transfer.hpp"

#include <algorithm>

#include "status/figure.hpp"

std::optional<Transfer> Transfer::of(const std::vector<Sample>& samples) {
  if (samples.size() < 2) return std::nullopt;
  Transfer flow;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const Sample& before = samples[i - 1];
    const Sample& now = samples[i];
    if (now.at <= before.at) continue;
    const double dt = static_cast<double>(now.at - before.at);
    const std::uint64_t in = now.received > before.received ? now.received - before.received : 0;
    const std::uint64_t out = now.sent > before.sent ? now.sent - before.sent : 0;
    flow.received.push_back(static_cast<double>(in) / dt);
    flow.sent.push_back(static_cast<double>(out) / dt);
  }
  if (flow.received.empty()) return std::nullopt;
  flow.peak = std::max(*std::ranges::max_element(flow.received), *std::ranges::max_element(flow.sent));
  flow.current = std::max(flow.received.back(), flow.sent.back());
  return flow;
}

std::string Transfer::rateLabel(double bytesPerSec) {
  double bits = bytesPerSec * 8;
  if (bits < 1000) return Figure::decimal(bits, 0) + " bps";
  static constexpr const char* units[] = {"Kbps", "Mbps", "Gbps"};
  std::size_t unit = 0;
  bits /= 1000;
  while (bits >= 1000 && unit + 1 < std::size(units)) {
    bits /= 1000;
    ++unit;
  }
  return Figure::decimal(bits, 1) + " " + units[unit];
}
