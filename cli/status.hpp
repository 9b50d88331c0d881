#pragma once
// The status report: header lines, notices, the tunnel table and its notes.

#include <cstdint>
#include <string>
#include <string_view>

#include "proto/proto.hpp"

namespace cli {

// "up", "FAILED", "LINGERING" or "dn" from desired_up and actually_up.
std::string_view stateWord(const Proto::TunnelState& tunnel);

// The table's heading line and one row, without line feeds. Columns are
// padded by Unicode scalar values; a longer value pushes the row right.
std::string statusHeading();
std::string statusRow(const Proto::TunnelState& tunnel, std::uint64_t now);

// The whole report as printed, `now` in seconds since the Unix epoch.
std::string statusReport(const Proto::State& state, std::uint64_t now);

}  // namespace cli
