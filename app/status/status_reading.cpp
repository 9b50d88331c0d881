/*
 * Turns the daemon's tunnel states into readings that the status views compare and draw. Each
 * TunnelReading copies one tunnel's fields and points at a shared rate series built from its
 * history. StatusReading filters the readings into asked and carrying lists. It folds the carrying
 * ones into saturating byte sums and the worst latency and loss. StatusReader keeps each tunnel's
 * series by id until the generation changes, so read can run every redraw while each history is
 * walked only once per generation.
 */
#include "status/status_reading.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include "account/region.hpp"

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // a > max − b holds exactly when a + b would wrap. Example: max − 1 plus 5 gives max.
  return a > most - b ? most : a + b;
}

namespace {

std::shared_ptr<const Transfer> flowOf(const std::vector<Proto::Sample>* history) {
  if (!history) return nullptr;
  auto rates = Transfer::of(*history, [](const Proto::Sample& sample) {
    return Transfer::Sample{sample.at, sample.rxBytes, sample.txBytes};
  });
  // A tunnel with no history, or one from which Transfer::of yields nothing, gets a null flow.
  if (!rates) return nullptr;
  return std::make_shared<const Transfer>(std::move(*rates));
}

}  // namespace

TunnelReading::TunnelReading(const Proto::TunnelState& read, const std::vector<Proto::Sample>* history)
    : TunnelReading(read, flowOf(history)) {}

TunnelReading::TunnelReading(const Proto::TunnelState& read, std::shared_ptr<const Transfer> rates)
    : id(read.name),
      label(read.shownTitle()),
      slot(read.slot),
      wanted(read.wanted()),
      up(read.actuallyUp),
      rxBytes(read.rxBytes),
      txBytes(read.txBytes),
      flow(std::move(rates)) {
  // Figures missing from the report stay empty rather than zero.
  if (read.latencyMs) latencyMs = *read.latencyMs;
  if (read.lossPermil) lossPermil = *read.lossPermil;
  if (read.upSince) upSince = Date(Date::duration(static_cast<double>(*read.upSince)));
  if (read.issued) flag = Region::flag(read.issued->region);
}

bool TunnelReading::operator==(const TunnelReading& other) const {
  const auto fields = [](const TunnelReading& r) {
    return std::tie(r.id, r.label, r.slot, r.wanted, r.up, r.latencyMs, r.lossPermil, r.rxBytes, r.txBytes, r.upSince,
                    r.flag);
  };
  // The same pointer, or two nulls, match without a deeper look. Otherwise both must be present
  // and equal by value, so an identical series built again still compares equal.
  const bool sameFlow = flow == other.flow || (flow && other.flow && *flow == *other.flow);
  return fields(*this) == fields(other) && sameFlow;
}

TunnelReading::Standing TunnelReading::standing() const {
  // An up tunnel counts as carrying whether or not it is wanted.
  if (up) return {Standing::Kind::carrying, upSince};
  return {wanted ? Standing::Kind::waiting : Standing::Kind::off, std::nullopt};
}

std::string TunnelReading::Standing::said(const seams::Timeline& timeline) const {
  switch (kind) {
    case Kind::carrying: return Figure::since(since, timeline);
    case Kind::waiting: return "Not carrying yet";
    // Off falls through to the final return, which also answers for any other kind value.
    case Kind::off: break;
  }
  return "Off";
}

bool StatusReading::quiet() const { return std::ranges::none_of(tunnels, &TunnelReading::live); }

std::vector<TunnelReading> StatusReading::carrying() const {
  std::vector<TunnelReading> out;
  std::ranges::copy_if(tunnels, std::back_inserter(out), &TunnelReading::up);
  return out;
}

std::vector<TunnelReading> StatusReading::asked() const {
  std::vector<TunnelReading> out;
  std::ranges::copy_if(tunnels, std::back_inserter(out), &TunnelReading::live);
  return out;
}

namespace {

template <class Field>
std::uint64_t sumCarrying(const std::vector<TunnelReading>& tunnels, Field field) {
  std::uint64_t sum = 0;
  for (const TunnelReading& reading : tunnels) {
    // Tunnels that are wanted but not up add nothing, and the sum stops at the largest value
    // instead of wrapping.
    if (reading.up) sum = saturatingSum(sum, reading.*field);
  }
  return sum;
}

template <class Field>
std::optional<std::int64_t> worstCarrying(const std::vector<TunnelReading>& tunnels, Field field) {
  std::optional<std::int64_t> worst;
  for (const TunnelReading& reading : tunnels) {
    const auto& value = reading.*field;
    // Tunnels without the figure are skipped, so the result is empty when no up tunnel has one.
    // Larger is worse: latencies 40 and 120 give 120.
    if (reading.up && value && (!worst || *value > *worst)) worst = value;
  }
  return worst;
}

}  // namespace

std::uint64_t StatusReading::rxBytes() const { return sumCarrying(tunnels, &TunnelReading::rxBytes); }
std::uint64_t StatusReading::txBytes() const { return sumCarrying(tunnels, &TunnelReading::txBytes); }
std::optional<std::int64_t> StatusReading::latencyMs() const {
  return worstCarrying(tunnels, &TunnelReading::latencyMs);
}
std::optional<std::int64_t> StatusReading::lossPermil() const {
  return worstCarrying(tunnels, &TunnelReading::lossPermil);
}

std::shared_ptr<const Transfer> StatusReader::flow(const std::string& id, const Histories& histories,
                                                   std::uint64_t generation) {
  // A new generation drops every kept flow, the kept nulls included.
  if (generation_ != generation) {
    flows_.clear();
    generation_ = generation;
  }
  if (const auto kept = flows_.find(id); kept != flows_.end()) return kept->second;
  const auto found = histories.find(id);
  auto made = flowOf(found == histories.end() ? nullptr : &found->second);
  // The id is stored only after a lookup missed, so each id is computed at most once per
  // generation.
  flows_.emplace(id, made);
  return made;
}

StatusReading StatusReader::read(const std::vector<Proto::TunnelState>& tunnels, const Histories& histories,
                                 std::uint64_t generation) {
  StatusReading reading;
  reading.tunnels.reserve(tunnels.size());
  for (const Proto::TunnelState& tunnel : tunnels) {
    // Readings keep the report's order, and a repeated name gets the same cached flow.
    reading.tunnels.emplace_back(tunnel, flow(tunnel.name, histories, generation));
  }
  return reading;
}
