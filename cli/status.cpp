#include "status.hpp"

#include <algorithm>

#include "front.hpp"
#include "text.hpp"
#include "words.hpp"

namespace cli {

namespace {

// Minimum widths of the columns, in Unicode scalar values.
constexpr std::size_t tunnelWidth = 7, nameWidth = 20, handshakeWidth = 13, latencyWidth = 8, lossWidth = 6,
                      receivedWidth = 11, sentWidth = 11, stateWidth = 9, uptimeWidth = 8;
// A longer NAME is cut to this many characters and an ellipsis.
constexpr std::size_t nameKeep = 18;

std::string row(std::string_view tunnel, std::string_view name, std::string_view handshake,
                std::string_view latency, std::string_view loss, std::string_view received,
                std::string_view sent, std::string_view state, std::string_view uptime, std::string_view why) {
  std::string out;
  out += padLeft(tunnel, tunnelWidth) + ' ';
  out += padLeft(name, nameWidth) + ' ';
  out += padLeft(handshake, handshakeWidth) + ' ';
  out += padRight(latency, latencyWidth) + ' ';
  out += padRight(loss, lossWidth) + ' ';
  out += padRight(received, receivedWidth) + ' ';
  out += padRight(sent, sentWidth) + ' ';
  out += padRight(state, stateWidth) + ' ';
  out += padRight(uptime, uptimeWidth) + "  ";
  out += why;
  return out;
}

// The NAME cell: the label, or the name without one, cut by what it shows
// on the terminal, so escapes never push the columns after it out of line.
std::string shownName(const Proto::TunnelState& tunnel) {
  return visible(tunnel.label.empty() ? tunnel.name : tunnel.label, nameKeep + 1);
}

}  // namespace

std::string_view stateWord(const Proto::TunnelState& tunnel) {
  if (tunnel.desiredUp) return tunnel.actuallyUp ? "up" : "FAILED";
  return tunnel.actuallyUp ? "LINGERING" : "dn";
}

std::string statusHeading() {
  return row("TUNNEL", "NAME", "HANDSHAKE", "LATENCY", "LOSS", "RECEIVED", "SENT", "STATE", "UPTIME", "WHY");
}

std::string statusRow(const Proto::TunnelState& t, std::uint64_t now) {
  std::string handshake = t.lastHandshakeAgeSecs ? duration(*t.lastHandshakeAgeSecs) + " ago"
                          : t.actuallyUp         ? "never"
                                                 : "-";
  std::string latency = t.latencyMs ? decimal(*t.latencyMs) + " ms" : "-";
  std::string loss = t.lossPermil ? decimal(*t.lossPermil / 10) + "." + decimal(*t.lossPermil % 10) + "%" : "-";
  std::string uptime = t.upSince ? duration(now > *t.upSince ? now - *t.upSince : 0) : "-";
  return row(visible(t.name), shownName(t), handshake, latency, loss, size(t.rxBytes), size(t.txBytes), stateWord(t), uptime,
             display(t.reason));
}

std::string statusReport(const Proto::State& state, std::uint64_t now) {
  std::string out;
  out += "network  " + (state.network ? describe(*state.network) : std::string("none")) + "\n";
  out += "ssid     " + (state.ssid ? visible(*state.ssid) : std::string("none reported")) + "\n";
  out += "daemon   " + visible(state.daemonVersion) + "\n";
  if (!state.network)
    out +=
        "\nNo network, so nothing is being re-decided \u2014 what each tunnel\n"
        "last concluded still stands. Only sleep tears anything down.\n";
  if (state.tunnels.empty()) {
    out += "\nNo tunnel configs found.\n";
    return out;
  }
  const auto& tunnels = state.tunnels;
  if (std::all_of(tunnels.begin(), tunnels.end(),
                  [](const auto& t) { return t.reason == Proto::Reason::stoodDown; }))
    out +=
        "\nBramblecot was quit, so nothing is being raised. Open it again\n"
        "and every tunnel goes back to what its policy says.\n";
  out += "\n" + statusHeading() + "\n";
  for (const auto& tunnel : tunnels) out += statusRow(tunnel, now) + "\n";
  for (const auto& tunnel : tunnels) {
    if (tunnel.dnsHeld && *tunnel.dnsHeld != Proto::DnsHeld::handshake)
      out += "\n" + says(*tunnel.dnsHeld, tunnel.name) + "\n";
    if (tunnel.dnsOverriddenBy) out += "\n" + says(*tunnel.dnsOverriddenBy, tunnel.name) + "\n";
  }
  if (std::any_of(tunnels.begin(), tunnels.end(), [](const auto& t) {
        return t.actuallyUp && t.rxBytes == 0 && t.lastHandshakeAgeSecs.has_value();
      }))
    out +=
        "\nCounters are data carried through the tunnel. A recent handshake with nothing\n"
        "received is a live tunnel that nothing is using \u2014 the handshake only advances\n"
        "when the far side answers.\n";
  return out;
}

Outcome status(Words) {
  Result<Proto::State> state;
  {
    // The connection closes once the reply is read; the report comes after.
    auto client = connect();
    if (!client) return std::unexpected(client.error());
    state = fetchStatus(*client);
  }
  if (!state) return std::unexpected(state.error());
  print(statusReport(*state, nowSecs()));
  return {};
}

}  // namespace cli
