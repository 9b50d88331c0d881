#pragma once
// The status report: header lines, notices, the tunnel table and its notes.

#include <cstdint>
#include <string>
#include <string_view>

#include "proto/proto.hpp"

namespace cli {

// "up", "FAILED", "LINGERING" or "dn" from desired_up and actually_up.
std::string_view stateWord(const Proto::TunnelState& tunnel);

// The table's heading line, and one row appended to `out`, without line
// feeds. Columns are padded by Unicode scalar values; a longer value pushes
// the row right.
std::string statusHeading();
void appendStatusRow(std::string& out, const Proto::TunnelState& tunnel, std::uint64_t now);

// The whole report as printed, `now` in seconds since the Unix epoch.
std::string statusReport(const Proto::State& state, std::uint64_t now);

// The same report made one tunnel at a time, in the daemon's order, for a
// reply read as a stream: head() holds the header lines, the notices and the
// table's heading, rows() the rows, tail() the notes under the table.
class StatusReport {
 public:
  explicit StatusReport(std::uint64_t now) : now_(now) {}

  // Room for the rows of a reply of `bytes`, taken at once: a row is far
  // shorter than the tunnel it shows, so the rows are never copied to grow.
  void reserveFor(std::size_t bytes);

  void add(const Proto::TunnelState& tunnel);

  std::string head(const Proto::State& state) const;
  const std::string& rows() const { return rows_; }
  std::string tail() const;

 private:
  std::uint64_t now_;
  std::size_t count_ = 0;
  bool allStoodDown_ = true;
  bool idle_ = false;
  std::string rows_;
  std::string notes_;
};

// Reads a `status` reply line as the tool does, once: the report's own
// members into `head` and its rows into `report` as the tunnels arrive.
// False when the quick reader declines the line (read it then as any
// reply, into a fresh report): `report` may hold rows by then.
bool readReport(std::string& line, Proto::State& head, StatusReport& report);

}  // namespace cli
