#pragma once
// Plain text helpers of the tool: the quoted form of a text, durations, byte
// sizes, column padding by Unicode scalar values, and the lossy reading of
// bytes that may not be UTF-8. Locale-free: the output never depends on the
// environment.

#include <cstdint>
#include <string>
#include <string_view>

#include "unicode/quoting.hpp"
#include "unicode/unicode.hpp"

namespace cli {

// The quoted and visible forms of outside text (see unicode/quoting.hpp).
using unicode::quoted;
using unicode::visible;
using unicode::whole;

// Quoted outside text in an error line is cut here, so a line that repeats
// what it was given (a 100,000-digit number) stays readable.
inline constexpr std::size_t errorQuoteLimit = 200;

// One unit, truncated: "59s", "1m", "23h", "1d".
std::string duration(std::uint64_t seconds);

// "1023 B" under 1024 bytes; otherwise KiB..TiB with one decimal, rounded to
// the nearest with ties to even: "1.5 KiB", "1024.0 KiB", "1.0 MiB".
std::string size(std::uint64_t bytes);

// The text with every maximal invalid UTF-8 sequence replaced by U+FFFD.
using unicode::lossy;

// `text` padded with spaces to at least `width` Unicode scalar values; a
// longer text is returned whole.
std::string padLeft(std::string_view text, std::size_t width);   // text, then spaces
std::string padRight(std::string_view text, std::size_t width);  // spaces, then text

// Decimal digits with at most one leading '+', within 64 bits unsigned.
// Anything else (empty, a lone '+', a minus sign, other characters, overflow)
// gives false.
bool parseUnsigned(std::string_view word, std::uint64_t& value);

// Decimal rendering of an unsigned number, never locale-dependent.
std::string decimal(std::uint64_t value);

}  // namespace cli
