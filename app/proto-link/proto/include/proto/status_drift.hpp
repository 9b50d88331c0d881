#pragma once
// Whether a `status` line says anything new beyond its live figures, told
// from its bytes beside the line before it, without reading its tunnels. A
// daemon's report moves every second (byte counts, ages, latency), yet
// while nothing shows those figures the app needs only what else changed:
// the tunnels' states, names and terms, which stand for minutes on end.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Proto {

// When `after` is `before` byte for byte except in the values of live
// figures (a tunnel's `rx_bytes`, `tx_bytes`, `latency_ms`, `loss_permil`
// and `last_handshake_age_secs`, the report's `updated_at` and `cpu_ms`),
// each of them a plain whole number on both sides and within its record's
// range: `after`'s `updated_at`. Nothing otherwise, the lines then to be
// read whole. `before` must be a line the app's status reader took: what
// it holds at the places where the lines part tells keys from text. A
// figure that comes or goes (a number for null, as a first handshake
// brings) is more than a figure: it parts the lines.
//
// Only the layout daemons write is looked for: the reply's `result` first
// and `updated_at` second, with no white space between tokens. Any other
// layout gives nothing, which costs a read and never a wrong answer.
std::optional<std::uint64_t> figuresMovedOnly(std::string_view before, std::string_view after);

}  // namespace Proto
