/*
 * Turns plain sample lists into rates through the generic template, and formats a rate as bits per
 * second in one of four units.
 */
#include "status/transfer.hpp"

#include <algorithm>

#include "status/figure.hpp"

std::optional<Transfer> Transfer::of(const std::vector<Sample>& samples) {
  return of(samples, [](const Sample& sample) { return sample; });
}

std::string Transfer::rateLabel(double bytesPerSec) {
  double bits = bytesPerSec * 8;
  if (bits < 1000) return Figure::decimal(bits, 0) + " bps";
  static constexpr const char* units[] = {"Kbps", "Mbps", "Gbps"};
  std::size_t unit = 0;
  bits /= 1000;
  // Gbps is the last unit, so larger rates keep growing within it.
  while (bits >= 1000 && unit + 1 < std::size(units)) {
    bits /= 1000;
    ++unit;
  }
  return Figure::decimal(bits, 1) + " " + units[unit];
}
