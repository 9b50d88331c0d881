#pragma once
// The `status` reply read from the parsing library's compact tree, one
// tunnel at a time. Both programs read this reply on every look at the
// daemon (the app once a second), so it skips the tree of values that the
// general readers build. It takes only what is plainly well formed and
// leaves every doubt, and the wording of every fault, to the general readers.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "proto/envelope.hpp"

namespace Proto {

// Called with each tunnel as it is read, in the daemon's order. The record
// is cleared and reused for the next tunnel once this returns, so move out
// or copy whatever is to be kept.
using TunnelSink = std::function<void(TunnelState&)>;
// Gives the record the next tunnel is to be read into, as a default-made
// one: a reply's tunnels then go straight where they are kept, each record
// made once instead of made, moved and cleared.
using TunnelSlot = std::function<TunnelState&()>;

// Reads `line` as a `status` reply under `rules`: the report's own members
// into `head` (its `tunnels` untouched) and each tunnel to `each`. True only
// when the general reader of those rules takes the same line as the same
// reply. False for any other reply and whenever the line is not plainly well
// formed: read it then with decodeResponse or Tool::decodeResponse, which
// also word the fault. `each` may have been called before a false, and
// `head` partly filled.
//
// The reader looks a few bytes past the end of the text, so this form may
// enlarge the string's capacity (never its content) unless it has room for
// `readPadding` more bytes; the string_view form copies the line when it
// has to.
inline constexpr std::size_t readPadding = 64;
bool readStatusReply(std::string& line, Rules rules, State& head, const TunnelSink& each);
bool readStatusReply(std::string_view line, Rules rules, State& head, const TunnelSink& each);
// The same, each tunnel read into the record `slot` gives. After a false,
// the records given hold whatever was read of them.
bool readStatusReplyInto(std::string& line, Rules rules, State& head, const TunnelSlot& slot);

// A line longer than readCutPast has its tunnels parsed a piece of about
// readPieceBytes at a time (whole tunnels, each piece checked in full), so
// the parser's tree of a long reply covers one piece rather than the whole
// line. The forms that take `pieceBytes` cut any line longer than that, so
// tests can cut short lines too.
inline constexpr std::size_t readCutPast = std::size_t{1} << 20;
inline constexpr std::size_t readPieceBytes = std::size_t{16} << 10;
bool readStatusReply(std::string_view line, Rules rules, State& head, const TunnelSink& each, std::size_t pieceBytes);

// readStatusReply for a process that reads one reply and ends, as the tool
// does: any line longer than one piece is cut. A parser kept for the next
// reply has its memory at hand, but a fresh process's parser memory is
// fresh pages, each a fault, and the tree of a whole 450 KB reply touches
// some 200 of them; a piece's tree touches a few, used again and again.
bool readStatusReplyOnce(std::string& line, Rules rules, State& head, const TunnelSink& each);

// The whole reply when readStatusReply takes it, else nothing.
std::optional<Response> readStatusReply(std::string_view line, Rules rules);
std::optional<Response> readStatusReply(std::string_view line, Rules rules, std::size_t pieceBytes);

}  // namespace Proto
