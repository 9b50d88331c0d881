#pragma once
// Plain text helpers of the tool: the quoted form of a text, durations, byte
// sizes, column padding by Unicode scalar values, and the lossy reading of
// bytes that may not be UTF-8. Locale-free: the output never depends on the
// environment.

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// Most characters a shown text may take; none means whole.
inline constexpr std::size_t whole = std::string_view::npos;

// The quoted form: the text between double quotes, with `"` and `\` escaped
// by a backslash; tab, carriage return, line feed and NUL as \t \r \n \0;
// any other character that cannot be printed as \u{hex} (lower case). A byte
// that is not part of valid UTF-8 is written as \x followed by two hex digits,
// so nothing the user typed is lost from a message.
// With a `limit`, a text whose escaped form is longer than `limit` characters
// is cut to its first `limit` - 1 characters and "…" (U+2026) inside the
// quotes; an escape is never split.
std::string quoted(std::string_view text, std::size_t limit = whole);

// Quoted outside text in an error line is cut here, so a line that repeats
// what it was given (a 100,000-digit number) stays readable.
inline constexpr std::size_t errorQuoteLimit = 200;

// Outside text made safe for a terminal: C0 and C1 controls, DEL, the
// bidirectional formatting characters (U+202A..U+202E, U+2066..U+2069) and
// bytes that are not UTF-8 take the quoted form's escapes, so a label or a
// daemon's words cannot move the cursor, retitle the window or forge a line.
// Everything else, quotes and backslashes included, is left as it is: a
// text without those characters comes back byte for byte. `limit` cuts as
// for quoted().
std::string visible(std::string_view text, std::size_t limit = whole);

// One unit, truncated: "59s", "1m", "23h", "1d".
std::string duration(std::uint64_t seconds);

// "1023 B" under 1024 bytes; otherwise KiB..TiB with one decimal, rounded to
// the nearest with ties to even: "1.5 KiB", "1024.0 KiB", "1.0 MiB".
std::string size(std::uint64_t bytes);

// The text with every maximal invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// `text` padded with spaces to at least `width` Unicode scalar values; a
// longer text is returned whole.
std::string padLeft(std::string_view text, std::size_t width);   // text, then spaces
std::string padRight(std::string_view text, std::size_t width);  // spaces, then text

// The length in bytes of the valid UTF-8 sequence that starts at `at`, or 0
// when the bytes there do not start one.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at);

// Decimal digits with at most one leading '+', within 64 bits unsigned.
// Anything else (empty, a lone '+', a minus sign, other characters, overflow)
// gives false.
bool parseUnsigned(std::string_view word, std::uint64_t& value);

// Decimal rendering of an unsigned number, never locale-dependent.
std::string decimal(std::uint64_t value);

}  // namespace cli
