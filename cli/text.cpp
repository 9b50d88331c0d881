/*
 * Renders numbers as locale-free text and reads them back. decimal uses to_chars and underlies the
 * duration and size forms. Padding counts Unicode scalar values rather than bytes, and
 * parseUnsigned accepts only plain digits.
 */
#include "text.hpp"

#include <array>
#include <charconv>

#include "unicode/unicode.hpp"

namespace cli {

std::string decimal(std::uint64_t value) {
  // Twenty digits hold any 64-bit value, so the buffer never runs short and result.ptr marks the
  // end.
  std::array<char, 24> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string duration(std::uint64_t seconds) {
  // Each branch truncates to one unit: 119 gives 1m and 86399 gives 23h.
  if (seconds < 60) return decimal(seconds) + "s";
  if (seconds < 3600) return decimal(seconds / 60) + "m";
  if (seconds < 86400) return decimal(seconds / 3600) + "h";
  return decimal(seconds / 86400) + "d";
}

std::string size(std::uint64_t bytes) {
  if (bytes < 1024) return decimal(bytes) + " B";
  static constexpr std::string_view units[] = {"KiB", "MiB", "GiB", "TiB"};
  // The loop moves to the next unit once the count reaches one of it, so 1,048,575 bytes, just
  // under 1 MiB, stays in KiB.
  std::size_t unit = 0;
  while (unit + 1 < std::size(units) && bytes >> (10 * (unit + 2)) != 0) ++unit;
  // Tenths of the unit from the exact count: above 2^53 bytes a double no
  // longer holds the count, and rounding it first can tip a near-tie the
  // wrong way. Ten times the largest count needs more than 64 bits.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 10;
  const unsigned shift = 10 * static_cast<unsigned>(unit + 1);
  auto tenths = static_cast<std::uint64_t>(scaled >> shift);
  const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  // Rounds to tenths, ties to even. 1,048,575 bytes gives 10239 tenths with a remainder above
  // half, so 1024.0 KiB. 1280 bytes is exactly 12.5 tenths, a tie, and stays at the even 12, so
  // 1.2 KiB.
  if (rest > half || (rest == half && tenths % 2 == 1)) ++tenths;
  return decimal(tenths / 10) + "." + decimal(tenths % 10) + " " + std::string(units[unit]);
}

std::string padLeft(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t count = unicode::scalar_count(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string padRight(std::string_view text, std::size_t width) {
  std::size_t count = unicode::scalar_count(text);
  std::string out;
  if (count < width) out.append(width - count, ' ');
  out.append(text);
  return out;
}

bool parseUnsigned(std::string_view word, std::uint64_t& value) {
  // Only one '+' is removed, so ++5 fails the digit check; from_chars then catches overflow, as
  // for 18446744073709551616.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc{} && result.ptr == word.data() + word.size();
}

}  // namespace cli
