/*
 * Works out, without drawing, what the status panel shows. StatusOpening decides the rows: before
 * appear runs they are the asked tunnels, and after it they are the tunnels whose ids were fixed
 * then, both sorted by traffic. The live rows become spots whose sizes are scaled so the largest
 * is 1. radii and steppingKey both take those spots. The file also builds the carrying words and
 * the sparkline points.
 */
#include "status/status_panel_parts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

void StatusOpening::appear(const StatusReading& reading) {
  // Only the first call fixes the set, so a fresh StatusOpening is needed for a fresh set of rows.
  if (shown) return;
  std::set<std::string> ids;
  for (const TunnelReading& asked : reading.asked()) ids.insert(asked.id);
  shown = std::move(ids);
}

std::vector<TunnelReading> StatusOpening::rows(const StatusReading& reading) const {
  std::vector<TunnelReading> out;
  // The filter runs over every tunnel, not just the asked ones, so a fixed tunnel that has gone
  // off keeps its row. A tunnel asked later gets none.
  if (shown) {
    std::ranges::copy_if(reading.tunnels, std::back_inserter(out),
                         [&](const TunnelReading& tunnel) { return shown->contains(tunnel.id); });
  } else {
    out = reading.asked();
  }
  // The sort is stable, so equal traffic keeps the reading's order: traffic 5, 9, 5 gives 9 first,
  // then the two 5s as they came.
  std::ranges::stable_sort(out,
                           [](const TunnelReading& a, const TunnelReading& b) { return a.traffic() > b.traffic(); });
  return out;
}

namespace StatusPanelParts {

std::vector<TunnelReading> liveRows(const std::vector<TunnelReading>& rows) {
  std::vector<TunnelReading> out;
  std::ranges::copy_if(rows, std::back_inserter(out), &TunnelReading::live);
  return out;
}

std::optional<std::size_t> colourIndex(std::int64_t slot, std::size_t count) {
  if (count == 0) return std::nullopt;
  // Through unsigned, so the most negative slot has a magnitude too.
  const std::uint64_t magnitude = slot < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(slot)
                                           : static_cast<std::uint64_t>(slot);
  // Example: slot −7 or 7 with 3 colours both give index 1.
  return static_cast<std::size_t>(magnitude % count);
}

std::vector<SpotShare> spots(const std::vector<TunnelReading>& rows) {
  const std::vector<TunnelReading> live = liveRows(rows);
  if (live.empty()) return {};
  // Shares are taken in doubles, so a sum past 2^64 needs no care.
  double total = 0;
  for (const TunnelReading& row : live) total += static_cast<double>(row.traffic());
  std::vector<SpotShare> out;
  double largest = 0;
  for (const TunnelReading& row : live) {
    // When every live row has zero traffic, each gets an equal share instead of dividing by zero.
    const double share = total > 0 ? static_cast<double>(row.traffic()) / total
                                   : 1.0 / static_cast<double>(live.size());
    // Area follows the share; even a quiet tunnel keeps a visible spot.
    const double size = std::max(std::sqrt(share), 0.3);
    largest = std::max(largest, size);
    out.push_back({row.slot, size});
  }
  // Every size is at least 0.3, so largest is never zero here.
  for (SpotShare& spot : out) spot.share /= largest;
  return out;
}

// A spot of share 1 is 1.05 times the field's width across.
double diameter(double share, double width) { return share * width * 1.05; }

std::vector<double> radii(const std::vector<SpotShare>& spots, double width) {
  std::vector<double> out;
  for (const SpotShare& spot : spots) out.push_back(diameter(spot.share, width) * 0.5);
  return out;
}

std::string steppingKey(const std::vector<SpotShare>& spots, bool attentive) {
  std::string key = "[";
  for (std::size_t i = 0; i < spots.size(); ++i) {
    if (i) key += ", ";
    // Shortest form that reads back exactly: any change of a share shows.
    char buffer[32];
    key.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, spots[i].share).ptr);
  }
  // Example: shares 1 and 0.5 while attentive give "[1, 0.5] true".
  key += attentive ? "] true" : "] false";
  return key;
}

std::string carryingWords(const StatusReading& reading) {
  // Example: two up among three wanted or up gives "2 of 3 carrying".
  return std::to_string(reading.carrying().size()) + " of " + std::to_string(reading.asked().size()) + " carrying";
}

std::string buttonDescription(const StatusReading& reading) { return carryingWords(reading) + " traffic"; }

}  // namespace StatusPanelParts

namespace Sparkline {

// The guard keeps n = 0 from wrapping n − 1 and n = 1 from dividing by zero. For two rates w ÷ 1
// is w anyway. Example: 5 rates over 100 give a step of 25.
double stepOf(std::size_t n, double w) { return n < 3 ? w : w / static_cast<double>(n - 1); }

std::vector<PlanePoint> points(const std::vector<double>& rates, double scale, double w, double h, bool above) {
  const double mid = h / 2;
  const double step = stepOf(rates.size(), w);
  std::vector<PlanePoint> out;
  out.reserve(rates.size());
  for (std::size_t i = 0; i < rates.size(); ++i) {
    // With a scale of zero or less, every point lies on the midline. Example: h = 20 and a rate of
    // half the scale, above, give y = 10 − 5 = 5.
    const double c = std::clamp(scale > 0 ? rates[i] / scale : 0.0, 0.0, 1.0);
    out.push_back({step * static_cast<double>(i), above ? mid - mid * c : mid + mid * c});
  }
  return out;
}

}  // namespace Sparkline
