#pragma once
// A tunnel config's identity line ("# Id = …" in its [Interface] section),
// the text that leaves this machine in a share link, and the account link.
// Pure functions of their arguments, safe on any thread, except `mint`,
// which draws random bytes. Text is UTF-8; bytes that do not decode are
// carried through and never count as breaks or spaces.
//
// Lines split at every LF, VT, FF, CR, U+0085, U+2028 and U+2029 on its
// own, so CR LF leaves an empty line between. "Trim" removes tabs and
// Unicode space separators; "trim fully" removes line breaks as well.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/tunnel_config.hpp"

namespace Ident {

// Ids encode this many bytes: 26 Crockford symbols.
inline constexpr std::size_t idBytes = 16;
inline constexpr std::string_view idKey = "Id";
inline constexpr std::string_view nameKey = "Name";

// The lines of a text by the rule above; views into `text`.
std::vector<std::string_view> lines(std::string_view text);

// True for the keys of hook commands (PreUp, PostUp, PreDown, PostDown),
// in any case: commands that never leave this machine.
bool isHookKey(std::string_view key);

// A new id from 16 bytes of OpenSSL's random source; none when it fails.
std::optional<std::string> mint();

// The first non-empty value of an identity line ("#id=X", "# ID = X"), in
// any section; none without one.
std::optional<std::string> read(std::string_view text);

// The text with its one identity line placed after the first interface
// header and the data comments that follow it; every other identity line
// is dropped and every line written ends in LF. Unchanged when the id is
// blank, still holds a line break after full trimming, or the text has no
// interface header.
std::string written(std::string_view text, std::string_view id);
// The same for the name line.
std::string named(std::string_view text, std::string_view name);

// The text as it travels to another machine: data comments kept, the first
// free comment of the [Peer] sections kept, hooks, blank lines and other
// comments dropped, lines unindented, an empty line before each section
// after the first.
std::string carried(std::string_view text);

// The text without its hook command lines (matched as `carried` matches
// them), in every section, everything else as it was; none when it has no
// hook line.
std::optional<std::string> withoutHooks(std::string_view text);

// The id that every text holding the same interface private key and peer
// public key gets; none unless both decode (strict standard base64, 32
// bytes).
std::optional<std::string> derived(std::string_view text);

// A scanned plain text as a config: carried, its id kept or derived; none
// without "[interface]" (any case), without an id to be had, or when it
// does not read as a config.
std::optional<TunnelConfig> scannedConfig(std::string_view text);

// The share link of a config with its name and policy written in, carried
// and sealed for the account under a key derived from `secret`; none when
// the carried text has no id or sealing fails.
std::optional<std::string> link(std::span<const std::uint8_t> secret, std::string_view account, std::string_view config,
                                std::string_view name, const TunnelConfig::Policy& policy);

}  // namespace Ident

namespace AccountLink {

// The account link of a 32-byte account key through the core library; none
// for a key of any other length or one the library refuses.
std::optional<std::string> from(std::span<const std::uint8_t> key);

}  // namespace AccountLink
