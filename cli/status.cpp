#include "status.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "front.hpp"
#include "pages/large_pages.hpp"
#include "proto/status_read.hpp"
#include "text.hpp"
#include "unicode/unicode.hpp"
#include "words.hpp"

namespace cli {

namespace {

// Minimum widths of the columns, in Unicode scalar values.
constexpr std::size_t tunnelWidth = 7, nameWidth = 20, handshakeWidth = 13, latencyWidth = 8, lossWidth = 6,
                      receivedWidth = 11, sentWidth = 11, stateWidth = 9, uptimeWidth = 8;
// A longer NAME is cut to this many characters and an ellipsis.
constexpr std::size_t nameKeep = 18;

// Appends `text` padded to `width` scalar values, on the right for a left
// column and on the left for a right one.
void cell(std::string& out, std::string_view text, std::size_t width, bool right) {
  // Most cells are short ASCII, where every byte is one scalar value.
  std::size_t count = text.size();
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      count = unicode::scalar_count(text);
      break;
    }
  }
  std::size_t pad = count < width ? width - count : 0;
  if (right) out.append(pad, ' ');
  out.append(text);
  if (!right) out.append(pad, ' ');
}

void appendRow(std::string& out, std::string_view tunnel, std::string_view name, std::string_view handshake,
               std::string_view latency, std::string_view loss, std::string_view received, std::string_view sent,
               std::string_view state, std::string_view uptime, std::string_view why) {
  cell(out, tunnel, tunnelWidth, false), out += ' ';
  cell(out, name, nameWidth, false), out += ' ';
  cell(out, handshake, handshakeWidth, false), out += ' ';
  cell(out, latency, latencyWidth, true), out += ' ';
  cell(out, loss, lossWidth, true), out += ' ';
  cell(out, received, receivedWidth, true), out += ' ';
  cell(out, sent, sentWidth, true), out += ' ';
  cell(out, state, stateWidth, true), out += ' ';
  cell(out, uptime, uptimeWidth, true), out += "  ";
  out += why;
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
  std::string out;
  appendRow(out, "TUNNEL", "NAME", "HANDSHAKE", "LATENCY", "LOSS", "RECEIVED", "SENT", "STATE", "UPTIME", "WHY");
  return out;
}

void appendStatusRow(std::string& out, const Proto::TunnelState& t, std::uint64_t now) {
  std::string handshake = t.lastHandshakeAgeSecs ? duration(*t.lastHandshakeAgeSecs) + " ago"
                          : t.actuallyUp         ? "never"
                                                 : "-";
  std::string latency = t.latencyMs ? decimal(*t.latencyMs) + " ms" : "-";
  std::string loss = t.lossPermil ? decimal(*t.lossPermil / 10) + "." + decimal(*t.lossPermil % 10) + "%" : "-";
  std::string uptime = t.upSince ? duration(now > *t.upSince ? now - *t.upSince : 0) : "-";
  appendRow(out, visible(t.name), shownName(t), handshake, latency, loss, size(t.rxBytes), size(t.txBytes),
            stateWord(t), uptime, display(t.reason));
}

void StatusReport::reserveFor(std::size_t bytes) {
  rows_.reserve(bytes / 2);
  // Filled from its start: at most the last large page is left part empty.
  pages::adviseLarge(rows_.data(), rows_.capacity());
}

void StatusReport::add(const Proto::TunnelState& tunnel) {
  ++count_;
  allStoodDown_ = allStoodDown_ && tunnel.reason == Proto::Reason::stoodDown;
  idle_ = idle_ || (tunnel.actuallyUp && tunnel.rxBytes == 0 && tunnel.lastHandshakeAgeSecs.has_value());
  appendStatusRow(rows_, tunnel, now_);
  rows_ += '\n';
  if (tunnel.dnsHeld && *tunnel.dnsHeld != Proto::DnsHeld::handshake)
    notes_ += "\n" + says(*tunnel.dnsHeld, tunnel.name) + "\n";
  if (tunnel.dnsOverriddenBy) notes_ += "\n" + says(*tunnel.dnsOverriddenBy, tunnel.name) + "\n";
}

std::string StatusReport::head(const Proto::State& state) const {
  std::string out;
  out += "network  " + (state.network ? describe(*state.network) : std::string("none")) + "\n";
  out += "ssid     " + (state.ssid ? visible(*state.ssid) : std::string("none reported")) + "\n";
  out += "daemon   " + visible(state.daemonVersion) + "\n";
  if (!state.network)
    out +=
        "\nNo network, so nothing is being re-decided \u2014 what each tunnel\n"
        "last concluded still stands. Only sleep tears anything down.\n";
  if (count_ == 0) {
    out += "\nNo tunnel configs found.\n";
    return out;
  }
  if (allStoodDown_)
    out +=
        "\nBramblecot was quit, so nothing is being raised. Open it again\n"
        "and every tunnel goes back to what its policy says.\n";
  out += "\n" + statusHeading() + "\n";
  return out;
}

std::string StatusReport::tail() const {
  if (count_ == 0) return {};
  std::string out = notes_;
  if (idle_)
    out +=
        "\nCounters are data carried through the tunnel. A recent handshake with nothing\n"
        "received is a live tunnel that nothing is using \u2014 the handshake only advances\n"
        "when the far side answers.\n";
  return out;
}

std::string statusReport(const Proto::State& state, std::uint64_t now) {
  StatusReport report(now);
  for (const auto& tunnel : state.tunnels) report.add(tunnel);
  return report.head(state) + report.rows() + report.tail();
}

bool readReport(std::string& line, Proto::State& head, StatusReport& report) {
  report.reserveFor(line.size());
  return Proto::readStatusReplyOnce(line, Proto::Rules::tool, head,
                                    [&](const Proto::TunnelState& tunnel) { report.add(tunnel); });
}

namespace {

// The tool ends right after the report. The reply line and the rows of a
// large daemon run to megabytes, and freeing them (here or by a static's
// destructor) would unmap them range by range only for the exit to tear the
// whole process down anyway: they are left to it, held by a pointer that is
// never deleted, so they stay reachable and no leak checker counts them.
void keepUntilExit(std::string line, StatusReport report) {
  static auto* kept = new std::vector<std::pair<std::string, StatusReport>>();
  kept->emplace_back(std::move(line), std::move(report));
}

}  // namespace

Outcome status(Words) {
  std::string line;
  {
    // The connection closes once the reply is read; the report comes after.
    auto client = connect();
    if (!client) return std::unexpected(client.error());
    auto reply = client->exchange(Proto::Requests::Status{});
    if (!reply) return std::unexpected(reply.error().display());
    line = std::move(*reply);
  }
  std::uint64_t now = nowSecs();
  // Rows are made as the tunnels are read, so a large reply is never held
  // whole as records as well as bytes.
  StatusReport report(now);
  Proto::State head;
  if (readReport(line, head, report)) {
    print(report.head(head));
    print(report.rows());
    print(report.tail());
    keepUntilExit(std::move(line), std::move(report));
    return {};
  }
  // Every other line, faulty ones included, is read and worded as any reply.
  auto state = statusOf(answer(Client::decode(line)));
  if (!state) return std::unexpected(state.error());
  print(statusReport(*state, now));
  return {};
}

}  // namespace cli
