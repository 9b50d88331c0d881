// The `status` reply read with a document parser: the library checks the
// whole line (syntax, UTF-8, escapes, numbers) once, and records are filled
// from its tree, so a line is taken here only when the general reader would
// take it too.
#include "proto/status_read.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "coding.hpp"
#include "json.hpp"
#include "status_wires.hpp"

namespace Proto {

namespace {

namespace dom = simdjson::dom;
using coding::Need;

class Walker;

// One key of a record: what it asks of its value and how the value is read
// once it is known not to be null.
template <class T>
struct Field {
  std::string_view key;
  Need need;
  bool (*read)(Walker& walker, dom::element value, T& out, int depth);
};

class Walker {
 public:
  explicit Walker(Rules rules) : tool_(rules == Rules::tool) {}

  bool text(dom::element value, std::string& out) {
    std::string_view text;
    if (value.get_string().get(text)) return false;
    out.assign(text);
    return true;
  }

  bool flag(dom::element value, bool& out) { return !value.get_bool().get(out); }

  // A whole number written plainly (no fraction or exponent) within T's
  // range; the parser types such a number as an integer, and -0, which it
  // reads as 0, is zero to the general reader too. Anything else is the
  // general reader's to judge.
  template <class T>
  bool whole(dom::element value, T& out) {
    std::uint64_t wide = 0;
    if (value.get_uint64().get(wide) || wide > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(wide);
    return true;
  }

  template <class T>
  bool optionalWhole(dom::element value, std::optional<T>& out) {
    return whole(value, out.emplace());
  }
  bool optionalText(dom::element value, std::optional<std::string>& out) { return text(value, out.emplace()); }

  // An enum written as one of its wire strings.
  template <class E, std::size_t N>
  bool enumeration(dom::element value, E& out, const std::string_view (&wires)[N]) {
    std::string_view name;
    if (value.get_string().get(name)) return false;
    for (std::size_t i = 0; i < N; ++i) {
      if (wires[i] == name) {
        out = static_cast<E>(i);
        return true;
      }
    }
    return false;
  }

  template <class T, class ReadItem>
  bool list(dom::element value, std::vector<T>& out, int depth, ReadItem&& readItem) {
    if (++depth > json::maxDepth) return false;
    dom::array array;
    if (value.get_array().get(array)) return false;
    out.clear();
    for (dom::element item : array) {
      if (!readItem(item, out.emplace_back(), depth)) return false;
    }
    return true;
  }

  bool texts(dom::element value, std::vector<std::string>& out, int depth) {
    return list(value, out, depth, [&](dom::element item, std::string& into, int) { return text(item, into); });
  }

  // Reads an object by its field table under this reader's rules. A known
  // key given twice, a null or a missing key that the rules refuse, and any
  // unreadable value stop the read; other keys are passed over.
  template <class T, std::size_t N>
  bool record(dom::element value, T& out, int depth, const Field<T> (&fields)[N]) {
    static_assert(N <= 64);
    if (++depth > json::maxDepth) return false;
    dom::object object;
    if (value.get_object().get(object)) return false;
    std::uint64_t seen = 0;
    std::size_t next = 0;  // daemons write the keys in table order, so look there first
    for (dom::key_value_pair member : object) {
      std::size_t i = next;
      if (i == N || member.key != fields[i].key) i = find(fields, member.key);
      if (i == N) {
        if (!skip(member.value, depth)) return false;
        continue;
      }
      next = i + 1;
      if (seen & (std::uint64_t{1} << i)) return false;
      seen |= std::uint64_t{1} << i;
      if (member.value.is_null()) {
        if (!nullTaken(fields[i].need)) return false;
        continue;
      }
      if (!fields[i].read(*this, member.value, out, depth)) return false;
    }
    for (std::size_t i = 0; i < N; ++i)
      if (!(seen & (std::uint64_t{1} << i)) && !absenceTaken(fields[i].need)) return false;
    return true;
  }

  // A value that nothing reads: the parser has checked it, and only its
  // nesting is left to hold to the general reader's limit.
  bool skip(dom::element value, int depth) {
    switch (value.type()) {
      case dom::element_type::OBJECT: {
        dom::object object;
        if (depth + 1 > json::maxDepth || value.get_object().get(object)) return false;
        for (dom::key_value_pair member : object) {
          if (!skip(member.value, depth + 1)) return false;
        }
        return true;
      }
      case dom::element_type::ARRAY: {
        dom::array array;
        if (depth + 1 > json::maxDepth || value.get_array().get(array)) return false;
        for (dom::element item : array) {
          if (!skip(item, depth + 1)) return false;
        }
        return true;
      }
      default: return true;
    }
  }

 private:
  bool tool_;

  template <class T, std::size_t N>
  static std::size_t find(const Field<T> (&fields)[N], std::string_view key) {
    std::size_t i = 0;
    while (i < N && fields[i].key != key) ++i;
    return i;
  }

  bool nullTaken(Need need) const {
    return need == Need::optional || need == Need::presentNullable || (need == Need::defaulted && !tool_);
  }
  bool absenceTaken(Need need) const {
    return need == Need::defaulted || need == Need::optional || (need == Need::presentNullable && tool_);
  }
};

using N = Need;
using W = Walker;
using V = dom::element;


const Field<NetworkFingerprint> networkFields[] = {
    {"gateway_mac", N::required, [](W& w, V v, NetworkFingerprint& o, int) { return w.text(v, o.gatewayMac); }},
    {"gateway_ip", N::optional, [](W& w, V v, NetworkFingerprint& o, int) { return w.optionalText(v, o.gatewayIp); }},
    {"subnet", N::optional, [](W& w, V v, NetworkFingerprint& o, int) { return w.optionalText(v, o.subnet); }},
};

const Field<Collision> collisionFields[] = {
    {"range", N::required, [](W& w, V v, Collision& o, int) { return w.text(v, o.range); }},
    {"against", N::required, [](W& w, V v, Collision& o, int) { return w.text(v, o.against); }},
    {"kind", N::required, [](W& w, V v, Collision& o, int) { return w.enumeration(v, o.kind, wires::collision); }},
};

const Field<Warning> warningFields[] = {
    {"kind", N::required, [](W& w, V v, Warning& o, int) { return w.enumeration(v, o.kind, wires::warning); }},
    {"other", N::optional, [](W& w, V v, Warning& o, int) { return w.optionalText(v, o.other); }},
    {"figure", N::optional, [](W& w, V v, Warning& o, int) { return w.optionalWhole(v, o.figure); }},
    {"instead", N::optional, [](W& w, V v, Warning& o, int) { return w.optionalWhole(v, o.instead); }},
};

const Field<Renewal> renewalFields[] = {
    {"legs", N::required, [](W& w, V v, Renewal& o, int) { return w.whole(v, o.legs); }},
    {"from", N::required, [](W& w, V v, Renewal& o, int) { return w.whole(v, o.from); }},
    {"days", N::defaulted, [](W& w, V v, Renewal& o, int) { return w.whole(v, o.days); }},
};

const Field<Seen> seenFields[] = {
    {"tx", N::required, [](W& w, V v, Seen& o, int) { return w.text(v, o.tx); }},
    {"amount", N::required, [](W& w, V v, Seen& o, int) { return w.text(v, o.amount); }},
    {"from", N::required, [](W& w, V v, Seen& o, int) { return w.text(v, o.from); }},
    {"at_block", N::defaulted, [](W& w, V v, Seen& o, int) { return w.whole(v, o.atBlock); }},
    {"chain", N::defaulted, [](W& w, V v, Seen& o, int) { return w.text(v, o.chain); }},
    {"link", N::defaulted, [](W& w, V v, Seen& o, int) { return w.text(v, o.link); }},
};

const Field<Issued> issuedFields[] = {
    {"id", N::required, [](W& w, V v, Issued& o, int) { return w.text(v, o.id); }},
    {"region", N::required, [](W& w, V v, Issued& o, int) { return w.text(v, o.region); }},
    {"region_label", N::required, [](W& w, V v, Issued& o, int) { return w.text(v, o.regionLabel); }},
    {"term_ends_at", N::required, [](W& w, V v, Issued& o, int) { return w.whole(v, o.termEndsAt); }},
    {"term_days", N::defaulted, [](W& w, V v, Issued& o, int) { return w.whole(v, o.termDays); }},
    {"legs", N::defaulted, [](W& w, V v, Issued& o, int) { return w.whole(v, o.legs); }},
    {"renewal", N::optional,
     [](W& w, V v, Issued& o, int d) { return w.record(v, o.renewal.emplace(), d, renewalFields); }},
    {"private_dns", N::defaulted, [](W& w, V v, Issued& o, int) { return w.flag(v, o.privateDns); }},
    {"dns", N::defaulted, [](W& w, V v, Issued& o, int d) { return w.texts(v, o.dns, d); }},
    {"allow", N::defaulted, [](W& w, V v, Issued& o, int d) { return w.texts(v, o.allow, d); }},
    {"block", N::defaulted, [](W& w, V v, Issued& o, int d) { return w.texts(v, o.block, d); }},
    {"paid", N::optional, [](W& w, V v, Issued& o, int d) { return w.record(v, o.paid.emplace(), d, seenFields); }},
};

// "system", or an object whose one key is `tunnel` holding a name: the forms
// both rule sets read alike.
bool dnsOverride(W& w, V v, std::optional<DnsOverride>& out, int depth) {
  if (v.type() == dom::element_type::STRING) {
    std::string name;
    if (!w.text(v, name) || name != "system") return false;
    out = DnsOverride::system();
    return true;
  }
  dom::object object;
  if (depth + 1 > json::maxDepth || v.get_object().get(object)) return false;
  std::optional<std::string> tunnel;
  for (dom::key_value_pair member : object) {
    if (tunnel || member.key != "tunnel") return false;
    if (!w.text(member.value, tunnel.emplace())) return false;
  }
  if (!tunnel) return false;
  out = DnsOverride::ofTunnel(std::move(*tunnel));
  return true;
}

const Field<TunnelState> tunnelFields[] = {
    {"name", N::required, [](W& w, V v, TunnelState& o, int) { return w.text(v, o.name); }},
    {"slot", N::defaulted, [](W& w, V v, TunnelState& o, int) { return w.whole(v, o.slot); }},
    {"label", N::defaulted, [](W& w, V v, TunnelState& o, int) { return w.text(v, o.label); }},
    {"desired_up", N::required, [](W& w, V v, TunnelState& o, int) { return w.flag(v, o.desiredUp); }},
    {"actually_up", N::required, [](W& w, V v, TunnelState& o, int) { return w.flag(v, o.actuallyUp); }},
    {"reason", N::required, [](W& w, V v, TunnelState& o, int) { return w.enumeration(v, o.reason, wires::reason); }},
    {"policy_up", N::defaulted, [](W& w, V v, TunnelState& o, int) { return w.flag(v, o.policyUp); }},
    {"auto_on", N::defaulted, [](W& w, V v, TunnelState& o, int) { return w.flag(v, o.autoOn); }},
    {"allowed_ips", N::defaulted, [](W& w, V v, TunnelState& o, int d) { return w.texts(v, o.allowedIps, d); }},
    {"default_route", N::defaulted, [](W& w, V v, TunnelState& o, int) { return w.flag(v, o.defaultRoute); }},
    {"default_route_held_by", N::optional,
     [](W& w, V v, TunnelState& o, int) { return w.optionalText(v, o.defaultRouteHeldBy); }},
    {"collisions", N::defaulted,
     [](W& w, V v, TunnelState& o, int d) {
       return w.list(v, o.collisions, d,
                     [&](V item, Collision& into, int depth) { return w.record(item, into, depth, collisionFields); });
     }},
    {"warnings", N::defaulted,
     [](W& w, V v, TunnelState& o, int d) {
       return w.list(v, o.warnings, d,
                     [&](V item, Warning& into, int depth) { return w.record(item, into, depth, warningFields); });
     }},
    {"dns_overridden_by", N::optional,
     [](W& w, V v, TunnelState& o, int d) { return dnsOverride(w, v, o.dnsOverriddenBy, d); }},
    {"dns_held", N::optional,
     [](W& w, V v, TunnelState& o, int) { return w.enumeration(v, o.dnsHeld.emplace(), wires::dnsHeld); }},
    {"pre_up_failed", N::optional, [](W& w, V v, TunnelState& o, int) { return w.optionalText(v, o.preUpFailed); }},
    {"last_handshake_age_secs", N::presentNullable,
     [](W& w, V v, TunnelState& o, int) { return w.optionalWhole(v, o.lastHandshakeAgeSecs); }},
    {"latency_ms", N::optional, [](W& w, V v, TunnelState& o, int) { return w.optionalWhole(v, o.latencyMs); }},
    {"loss_permil", N::optional, [](W& w, V v, TunnelState& o, int) { return w.optionalWhole(v, o.lossPermil); }},
    {"rx_bytes", N::required, [](W& w, V v, TunnelState& o, int) { return w.whole(v, o.rxBytes); }},
    {"tx_bytes", N::required, [](W& w, V v, TunnelState& o, int) { return w.whole(v, o.txBytes); }},
    {"up_since", N::optional, [](W& w, V v, TunnelState& o, int) { return w.optionalWhole(v, o.upSince); }},
    {"issued", N::optional,
     [](W& w, V v, TunnelState& o, int d) { return w.record(v, o.issued.emplace(), d, issuedFields); }},
};

// Where each tunnel is read: the one record handed to a sink and reused, or
// the records a slot gives.
struct Tunnels {
  explicit Tunnels(const TunnelSink& sink) : each(&sink) {}
  explicit Tunnels(const TunnelSlot& given) : slot(&given) {}

  const TunnelSink* each = nullptr;
  const TunnelSlot* slot = nullptr;
  TunnelState reused;

  TunnelState& next() { return slot ? (*slot)() : (reused = TunnelState{}); }
  void hand(TunnelState& tunnel) const {
    if (each) (*each)(tunnel);
  }
};

// What the reply's own object holds: its tag beside the report's members.
struct Reply {
  State* head;
  Tunnels* tunnels;
  bool cut = false;  // the tunnels were read from the line's pieces, and an empty array stands for them
};

// Reads the elements of an array of tunnels, counting them.
bool elements(W& w, V v, Reply& reply, int depth, std::size_t& count) {
  if (++depth > json::maxDepth) return false;
  dom::array array;
  if (v.get_array().get(array)) return false;
  for (dom::element item : array) {
    TunnelState& tunnel = reply.tunnels->next();
    if (!w.record(item, tunnel, depth, tunnelFields)) return false;
    reply.tunnels->hand(tunnel);
    ++count;
  }
  return true;
}

// Parses `length` bytes at `bytes`, which have the parser's padding past
// them, as one whole JSON value: only white space may follow it. The
// parser's memory is taken with a quarter to spare: a reply grows a few
// bytes at a time as its counters gain digits, and a parser sized to the
// longest line so far would take its memory anew, fresh pages and all, at
// each new longest line.
bool parse(dom::parser& parser, const char* bytes, std::size_t length, dom::element& root) {
  if (length > parser.capacity()) {
    const std::size_t roomy = std::min(length + length / 4, parser.max_capacity());
    if (parser.allocate(std::max(roomy, length))) return false;
  }
  return !parser.parse(bytes, length, false).get(root);
}

bool tunnels(W& w, V v, Reply& reply, int depth) {
  std::size_t count = 0;
  return elements(w, v, reply, depth, count) && !(reply.cut && count != 0);
}

bool isStatus(W&, V v, Reply&, int) {
  std::string_view tag;
  return !v.get_string().get(tag) && tag == Responses::Status::wire;
}

const Field<Reply> replyFields[] = {
    {"result", N::required, isStatus},
    {"updated_at", N::required, [](W& w, V v, Reply& o, int) { return w.whole(v, o.head->updatedAt); }},
    {"daemon_version", N::required, [](W& w, V v, Reply& o, int) { return w.text(v, o.head->daemonVersion); }},
    {"network", N::presentNullable,
     [](W& w, V v, Reply& o, int d) { return w.record(v, o.head->network.emplace(), d, networkFields); }},
    {"ssid", N::optional, [](W& w, V v, Reply& o, int) { return w.optionalText(v, o.head->ssid); }},
    {"cpu_ms", N::optional, [](W& w, V v, Reply& o, int) { return w.optionalWhole(v, o.head->cpuMs); }},
    {"tunnels", N::required, tunnels},
};

// Reads the `length` bytes at `bytes`, which have the parser's padding past
// them. `cut` when the line's tunnels were read from its pieces.
bool readPadded(const char* bytes, std::size_t length, Rules rules, State& head, Tunnels& tunnels, bool cut = false) {
  // Kept with the thread for its next reply, as the pieces' parser is: a
  // fresh one takes its tree anew on every read, fresh pages each second.
  thread_local dom::parser parser;
  dom::element root;
  if (!parse(parser, bytes, length, root)) return false;
  Walker walker(rules);
  Reply reply{&head, &tunnels, cut};
  return walker.record(root, reply, 0, replyFields);
}

constexpr std::size_t npos = std::string_view::npos;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that end a run the scans pass over: outside a string, a quote, a
// bracket, a brace or a comma; inside one, a quote or a backslash.
constexpr unsigned char outsideStop = 1, insideStop = 2;
constexpr std::array<unsigned char, 256> stops = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned char c : std::string_view("\"{}[],")) table[c] |= outsideStop;
  for (unsigned char c : std::string_view("\"\\")) table[c] |= insideStop;
  return table;
}();

unsigned char byteAt(std::string_view line, std::size_t i) { return static_cast<unsigned char>(line[i]); }

// Past the string whose opening quote is at `at`: the index after its
// closing quote, or npos when the line ends first. A backslash takes the
// byte after it along.
std::size_t pastString(std::string_view line, std::size_t at) {
  const std::size_t n = line.size();
  for (std::size_t i = at + 1; i < n; i += 2) {
    while (i < n && !(stops[byteAt(line, i)] & insideStop)) ++i;
    if (i < n && line[i] == '"') return i + 1;
  }
  return npos;
}

// The opening bracket of the array of the reply's top-level `tunnels` key,
// its key written plainly. Nothing when the line is not laid out so: it is
// read whole then.
std::optional<std::size_t> tunnelsArray(std::string_view line) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && space(line[i])) ++i;
  if (i == n || line[i] != '{') return std::nullopt;
  constexpr std::string_view key = "\"tunnels\"";
  for (int depth = 0; i < n; ++i) {
    const char c = line[i];
    if (c == '"') {
      const std::size_t end = pastString(line, i);
      if (end == npos) return std::nullopt;
      if (depth == 1 && line.substr(i, end - i) == key) {
        std::size_t j = end;
        while (j < n && space(line[j])) ++j;
        if (j < n && line[j] == ':') {
          ++j;
          while (j < n && space(line[j])) ++j;
          if (j == n || line[j] != '[') return std::nullopt;
          return j;
        }
      }
      i = end - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth <= 0) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The end of the piece that starts at `from`, found by walking its bytes:
// the first comma between the array's elements at least `pieceBytes` on, or
// the array's closing bracket (`last`). `from` lies between two elements,
// outside any string, at the array's own depth. Nothing when the line ends
// first or a bracket does not match.
std::optional<std::size_t> walkedEnd(std::string_view line, std::size_t from, std::size_t pieceBytes, bool& last) {
  const std::size_t n = line.size();
  int depth = 0;
  for (std::size_t i = from; i < n; ++i) {
    while (!(stops[byteAt(line, i)] & outsideStop))
      if (++i == n) return std::nullopt;
    switch (line[i]) {
      case '"':
        i = pastString(line, i);
        if (i == npos) return std::nullopt;
        --i;
        break;
      case '{':
      case '[': ++depth; break;
      case '}':
      case ']':
        if (depth-- > 0) break;
        if (line[i] != ']') return std::nullopt;
        last = true;
        return i;
      default:  // a comma
        if (depth == 0 && i - from >= pieceBytes) return i;
        break;
    }
  }
  return std::nullopt;
}

// Where the piece that starts at `from` seems to end, without walking its
// bytes: at the comma before the next tunnel that begins `pieceBytes` on or
// within another piece's length after that. Daemons write tunnels one after
// the other with the key `name` first, and in a well-formed line these
// bytes stand outside any string (a string cannot hold the quote), so the
// guess is right unless a member nested deeper holds objects that begin so.
// npos when there is no such seam there.
std::size_t guessedEnd(std::string_view line, std::size_t from, std::size_t pieceBytes) {
  constexpr std::string_view seam = R"(},{"name":)";
  const std::size_t first = from + pieceBytes;
  if (first >= line.size()) return npos;
  const std::size_t at = line.substr(first, pieceBytes + seam.size()).find(seam);
  return at == npos ? npos : first + at + 1;
}

// The tunnels of a long line, one piece at a time, each piece its elements
// between brackets of its own; gives the index of the array's closing
// bracket, or npos when a piece is not well formed. Each piece starts right
// after the array's opening bracket or after a comma between its elements,
// and is taken only when it parses whole as a list of at least one element:
// it then ends outside any string at the array's own depth, so its end is
// such a comma (or the closing bracket) too, and the pieces joined by their
// commas are the array's elements; any fault in the array is a fault in
// some piece. A guessed end that does not hold is never taken: the piece is
// walked for its end instead, so a guess costs time, never a wrong reading.
std::size_t readPieces(W& w, std::string_view line, std::size_t open, std::size_t pieceBytes, Reply& reply, int depth) {
  // The parser and the piece's buffer stay with the thread for its next long
  // reply: taking and freeing them on each would touch fresh memory each time.
  thread_local dom::parser parser;
  thread_local std::string piece;
  const auto parsePiece = [&](std::size_t from, std::size_t to, dom::element& root) {
    piece.clear();
    piece.reserve(to - from + 2 + simdjson::SIMDJSON_PADDING);
    piece += '[';
    piece.append(line.substr(from, to - from));
    piece += ']';
    return parse(parser, piece.data(), piece.size(), root);
  };
  std::size_t from = open + 1;
  for (bool first = true;; first = false) {
    bool last = false;
    dom::element root;
    std::size_t to = guessedEnd(line, from, pieceBytes);
    if (to == npos || !parsePiece(from, to, root)) {
      const auto walked = walkedEnd(line, from, pieceBytes, last);
      if (!walked || !parsePiece(from, *walked, root)) return npos;
      to = *walked;
    }
    std::size_t count = 0;
    if (!elements(w, root, reply, depth, count)) return npos;
    // Only an empty array is a piece without elements.
    if (count == 0 && !(first && last)) return npos;
    if (last) return to;
    from = to + 1;
  }
}

// A line whose tunnels are read from pieces: then the line around them, its
// array emptied, is read as one document.
bool readCut(std::string_view line, std::size_t open, std::size_t pieceBytes, Rules rules, State& head,
             Tunnels& tunnels) {
  Walker walker(rules);
  Reply reply{&head, &tunnels, true};
  // The tunnels sit in the reply's top-level object.
  const std::size_t close = readPieces(walker, line, open, pieceBytes, reply, 1);
  if (close == npos) return false;
  std::string outer;
  outer.reserve(open + 1 + (line.size() - close) + simdjson::SIMDJSON_PADDING);
  outer.append(line.substr(0, open + 1));
  outer.append(line.substr(close));
  return readPadded(outer.data(), outer.size(), rules, head, tunnels, true);
}

// A line longer than `cutPast`, laid out to be cut, read from its pieces:
// the reading's outcome. Nothing when the line is to be read whole.
std::optional<bool> readIfCut(std::string_view line, std::size_t cutPast, std::size_t pieceBytes, Rules rules,
                              State& head, Tunnels& tunnels) {
  if (line.size() <= cutPast) return std::nullopt;
  const auto open = tunnelsArray(line);
  if (!open) return std::nullopt;
  return readCut(line, *open, pieceBytes, rules, head, tunnels);
}

}  // namespace

static_assert(readPadding == simdjson::SIMDJSON_PADDING, "the parser reads this far past a line's end");

namespace {

bool readInPlace(std::string& line, Rules rules, State& head, Tunnels& tunnels, std::size_t cutPast,
                 std::size_t pieceBytes) {
  if (auto cut = readIfCut(line, cutPast, pieceBytes, rules, head, tunnels)) return *cut;
  if (line.capacity() < line.size() + simdjson::SIMDJSON_PADDING)
    line.reserve(line.size() + simdjson::SIMDJSON_PADDING);
  return readPadded(line.data(), line.size(), rules, head, tunnels);
}

bool readCopy(std::string_view line, Rules rules, State& head, Tunnels& tunnels, std::size_t cutPast,
              std::size_t pieceBytes) {
  if (auto cut = readIfCut(line, cutPast, pieceBytes, rules, head, tunnels)) return *cut;
  simdjson::padded_string copy(line);
  return readPadded(copy.data(), copy.size(), rules, head, tunnels);
}

std::optional<Response> readWhole(std::string_view line, Rules rules, std::size_t cutPast, std::size_t pieceBytes) {
  Responses::Status status;
  const TunnelSlot slot = [&]() -> TunnelState& { return status.state.tunnels.emplace_back(); };
  Tunnels tunnels(slot);
  if (!readCopy(line, rules, status.state, tunnels, cutPast, pieceBytes)) return std::nullopt;
  return Response(std::move(status));
}

}  // namespace

bool readStatusReply(std::string& line, Rules rules, State& head, const TunnelSink& each) {
  Tunnels tunnels(each);
  return readInPlace(line, rules, head, tunnels, readCutPast, readPieceBytes);
}

bool readStatusReplyOnce(std::string& line, Rules rules, State& head, const TunnelSink& each) {
  Tunnels tunnels(each);
  return readInPlace(line, rules, head, tunnels, readPieceBytes, readPieceBytes);
}

bool readStatusReplyInto(std::string& line, Rules rules, State& head, const TunnelSlot& slot) {
  Tunnels tunnels(slot);
  return readInPlace(line, rules, head, tunnels, readCutPast, readPieceBytes);
}

bool readStatusReply(std::string_view line, Rules rules, State& head, const TunnelSink& each) {
  Tunnels tunnels(each);
  return readCopy(line, rules, head, tunnels, readCutPast, readPieceBytes);
}

bool readStatusReply(std::string_view line, Rules rules, State& head, const TunnelSink& each, std::size_t pieceBytes) {
  Tunnels tunnels(each);
  return readCopy(line, rules, head, tunnels, pieceBytes, pieceBytes);
}

std::optional<Response> readStatusReply(std::string_view line, Rules rules) {
  return readWhole(line, rules, readCutPast, readPieceBytes);
}

std::optional<Response> readStatusReply(std::string_view line, Rules rules, std::size_t pieceBytes) {
  return readWhole(line, rules, pieceBytes, pieceBytes);
}

}  // namespace Proto
