#pragma once
// What the status views show, built from the tunnels in the pane's order:
// one reading per tunnel, with the sums and worst figures over all. Qt-free.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proto/status.hpp"
#include "status/figure.hpp"
#include "status/transfer.hpp"

// a + b, held at the largest value rather than wrapping round.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b);

struct TunnelReading {
  // How a tunnel stands: up (since when, if known), wanted but not up, off.
  struct Standing {
    enum class Kind { carrying, waiting, off };
    enum class Tone { muted, warn };
    Kind kind = Kind::off;
    std::optional<Date> since;  // for carrying only

    // Time carrying, "Not carrying yet" or "Off".
    std::string said(const seams::Timeline& timeline) const;
    Tone tone() const { return kind == Kind::waiting ? Tone::warn : Tone::muted; }
    // Only a carrying tunnel's figures are live.
    bool measured() const { return kind == Kind::carrying; }
    bool operator==(const Standing&) const = default;
  };

  std::string id;     // the tunnel's name: its key in reports, histories and rows
  std::string label;  // the title as shown
  std::int64_t slot = 0;
  bool wanted = false;
  bool up = false;
  std::optional<std::int64_t> latencyMs;
  std::optional<std::int64_t> lossPermil;
  std::uint64_t rxBytes = 0;
  std::uint64_t txBytes = 0;
  std::optional<Date> upSince;
  std::optional<std::string> flag;  // a purchased tunnel's region flag
  // Absent without enough history. Shared, as an hour of rates is large
  // and readings are copied into rows on every redraw; never changed.
  std::shared_ptr<const Transfer> flow;

  TunnelReading() = default;
  // One tunnel of the daemon's report with its history, if any was read.
  TunnelReading(const Proto::TunnelState& read, const std::vector<Proto::Sample>* history);
  // The same with the rates already worked out from its history.
  TunnelReading(const Proto::TunnelState& read, std::shared_ptr<const Transfer> flow);

  Standing standing() const;
  bool live() const { return wanted || up; }
  // Bytes both ways, the rows' sort key.
  std::uint64_t traffic() const { return saturatingSum(rxBytes, txBytes); }
  // Field by field, flows by value.
  bool operator==(const TunnelReading& other) const;
};

struct StatusReading {
  std::vector<TunnelReading> tunnels;

  // No tunnel is wanted or up (an empty list too).
  bool quiet() const;
  // The tunnels that are up, in order.
  std::vector<TunnelReading> carrying() const;
  // The tunnels wanted or up, in order: the ones whose history is polled,
  // and the panel's rows when it appears.
  std::vector<TunnelReading> asked() const;
  // Sums over the carrying tunnels only.
  std::uint64_t rxBytes() const;
  std::uint64_t txBytes() const;
  // The worst figures among the carrying tunnels that have one.
  std::optional<std::int64_t> latencyMs() const;
  std::optional<std::int64_t> lossPermil() const;

  bool operator==(const StatusReading&) const = default;
};

// Reads the daemon's tunnels into a StatusReading on every redraw, but
// works out each tunnel's rates only once per reading of the histories:
// an hour of samples for each of many tunnels is too much to walk every
// second, and the samples only change when the histories are read again.
class StatusReader {
 public:
  using Histories = std::map<std::string, std::vector<Proto::Sample>>;

  // `generation` names the histories as read: it must change whenever
  // they are replaced, and then every kept flow is dropped.
  StatusReading read(const std::vector<Proto::TunnelState>& tunnels, const Histories& histories,
                     std::uint64_t generation);
  // The rates of one tunnel from the histories of `generation`; none when it
  // has no history or too little of it.
  std::shared_ptr<const Transfer> flow(const std::string& id, const Histories& histories, std::uint64_t generation);

 private:
  std::optional<std::uint64_t> generation_;
  // Absent flows are kept too, so a short history is not walked again.
  std::map<std::string, std::shared_ptr<const Transfer>> flows_;
};
