#include "text.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "unicode/unicode.hpp"

namespace cli {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, std::uint32_t value) {
  std::array<char, 8> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = hexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) out.push_back(digits[--count]);
}

char32_t scalarAt(std::string_view bytes, std::size_t at, std::size_t length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  switch (length) {
    case 1: return byte(0);
    case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
             (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

// How many bytes from `at` form the longest prefix of a valid sequence
// (at least 1): the unit that lossy decoding replaces with one U+FFFD.
std::size_t invalidRun(std::string_view bytes, std::size_t at) {
  unsigned char lead = static_cast<unsigned char>(bytes[at]);
  unsigned char low = 0x80, high = 0xBF;
  std::size_t need = 0;
  if (lead >= 0xC2 && lead <= 0xDF) need = 1;
  else if (lead == 0xE0) { need = 2; low = 0xA0; }
  else if (lead == 0xED) { need = 2; high = 0x9F; }
  else if (lead >= 0xE1 && lead <= 0xEF) need = 2;
  else if (lead == 0xF0) { need = 3; low = 0x90; }
  else if (lead == 0xF4) { need = 3; high = 0x8F; }
  else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
  else return 1;
  std::size_t run = 1;
  for (std::size_t i = 0; i < need && at + run < bytes.size(); ++i) {
    unsigned char next = static_cast<unsigned char>(bytes[at + run]);
    if (next < (i == 0 ? low : 0x80) || next > (i == 0 ? high : 0xBF)) break;
    ++run;
  }
  return run;
}

}  // namespace

std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at) {
  std::size_t run = invalidRun(bytes, at);
  unsigned char lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return run == need ? need : 0;
}

namespace {

enum class Escapes { quoted, visible };

bool terminalControl(char32_t scalar) {
  return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) || (scalar >= 0x202A && scalar <= 0x202E) ||
         (scalar >= 0x2066 && scalar <= 0x2069);
}

// The shown form of one character, or empty when it shows as itself.
std::string escapeOf(char32_t scalar, Escapes escapes) {
  switch (scalar) {
    case U'"': return escapes == Escapes::quoted ? "\\\"" : "";
    case U'\\': return escapes == Escapes::quoted ? "\\\\" : "";
    case U'\t': return "\\t";
    case U'\r': return "\\r";
    case U'\n': return "\\n";
    case U'\0': return "\\0";
    default: break;
  }
  bool escaped = escapes == Escapes::quoted ? !unicode::is_printable(scalar) : terminalControl(scalar);
  if (!escaped) return {};
  std::string out = "\\u{";
  appendHex(out, static_cast<std::uint32_t>(scalar));
  out.push_back('}');
  return out;
}

// Appends the shown form of `text`; past `limit` characters of it, cuts back
// to `limit` - 1 and an ellipsis, without walking the rest of the text.
void appendShown(std::string& out, std::string_view text, Escapes escapes, std::size_t limit) {
  std::size_t width = 0;            // characters shown so far
  std::size_t cutAt = out.size();   // where the cut goes when one is needed
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = utf8SequenceAt(text, at);
    std::string escape;
    if (length == 0) {
      unsigned char byte = static_cast<unsigned char>(text[at]);
      escape = {'\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
      length = 1;
    } else {
      escape = escapeOf(scalarAt(text, at, length), escapes);
    }
    width += escape.empty() ? 1 : escape.size();
    if (width > limit) {
      out.resize(cutAt);
      out += "\u2026";
      return;
    }
    if (escape.empty()) out.append(text.substr(at, length));
    else out += escape;
    if (limit != whole && width < limit) cutAt = out.size();
    at += length;
  }
}

}  // namespace

std::string quoted(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 2);
  out.push_back('"');
  appendShown(out, text, Escapes::quoted, limit);
  out.push_back('"');
  return out;
}

std::string visible(std::string_view text, std::size_t limit) {
  // Most outside text is printable ASCII, which shows as itself.
  bool plainAscii = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (plainAscii && text.size() <= limit) return std::string(text);
  std::string out;
  out.reserve(std::min(text.size(), limit));
  appendShown(out, text, Escapes::visible, limit);
  return out;
}

std::string decimal(std::uint64_t value) {
  std::array<char, 24> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string duration(std::uint64_t seconds) {
  if (seconds < 60) return decimal(seconds) + "s";
  if (seconds < 3600) return decimal(seconds / 60) + "m";
  if (seconds < 86400) return decimal(seconds / 3600) + "h";
  return decimal(seconds / 86400) + "d";
}

std::string size(std::uint64_t bytes) {
  if (bytes < 1024) return decimal(bytes) + " B";
  static constexpr std::string_view units[] = {"KiB", "MiB", "GiB", "TiB"};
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
  if (rest > half || (rest == half && tenths % 2 == 1)) ++tenths;
  return decimal(tenths / 10) + "." + decimal(tenths % 10) + " " + std::string(units[unit]);
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = utf8SequenceAt(bytes, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      at += invalidRun(bytes, at);
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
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
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc{} && result.ptr == word.data() + word.size();
}

}  // namespace cli
