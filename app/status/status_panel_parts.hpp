#pragma once
// The status panel's plain parts: which rows it shows and in what order,
// which rows are live, the spots' sizes and colours, the stepping task's
// key and the sparkline's points. Qt-free; the panel only draws these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "status/plane_point.hpp"
#include "status/spots.hpp"
#include "status/status_reading.hpp"

// One opening of the panel: the tunnels it shows, fixed when it appears,
// and its own spots. Every opening starts a new one.
struct StatusOpening {
  std::optional<std::set<std::string>> shown;
  Spots field;

  // Fixes `shown` to the tunnels asked now; later calls change nothing.
  void appear(const StatusReading& reading);
  // The rows: the tunnels in `shown` (the asked ones until it is set), by
  // traffic both ways, largest first; equal traffic keeps the pane's order.
  std::vector<TunnelReading> rows(const StatusReading& reading) const;
};

namespace StatusPanelParts {

// Rows whose tunnel is wanted or up: a row kept after its tunnel went off
// gives no spot and no live colour.
std::vector<TunnelReading> liveRows(const std::vector<TunnelReading>& rows);

// Index into a list of `count` tunnel colours for a slot; nothing when the
// list is empty (the accent colour then).
std::optional<std::size_t> colourIndex(std::int64_t slot, std::size_t count);

// One spot per live row, in row order: its slot and its size relative to
// the largest spot, √(share of the traffic), at least 0.3.
struct SpotShare {
  std::int64_t slot;
  double share;
  bool operator==(const SpotShare&) const = default;
};
std::vector<SpotShare> spots(const std::vector<TunnelReading>& rows);

// A spot's diameter in a field `width` wide; the radius Spots is given is
// half of it.
double diameter(double share, double width);
std::vector<double> radii(const std::vector<SpotShare>& spots, double width);

// The stepping task's key: changes exactly when a share or `attentive` does.
std::string steppingKey(const std::vector<SpotShare>& spots, bool attentive);

// "N of M carrying" with the carrying and asked counts, and the button's
// description with " traffic" after it.
std::string carryingWords(const StatusReading& reading);
std::string buttonDescription(const StatusReading& reading);

}  // namespace StatusPanelParts

// One side of a sparkline in a w × h box: rates drawn up from the midline
// (received) or down from it (sent), against `scale`.
namespace Sparkline {
// w ÷ (n − 1), or w for fewer than three rates.
double stepOf(std::size_t n, double w);
std::vector<PlanePoint> points(const std::vector<double>& rates, double scale, double w, double h, bool above);
}  // namespace Sparkline
