#include "unicode/quoting.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "unicode/unicode.hpp"

namespace unicode {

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

enum class Escapes { quoted, visible };

// What the visible form escapes: what could steer a terminal, hide or
// reorder the text, or make a name look blank or like another.
bool terminalControl(char32_t scalar) { return is_control(scalar) || is_invisible_format(scalar) || is_unseen(scalar); }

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
  bool escaped = escapes == Escapes::quoted ? !is_printable(scalar) : terminalControl(scalar);
  if (!escaped) return {};
  std::string out = "\\u{";
  appendHex(out, static_cast<std::uint32_t>(scalar));
  out.push_back('}');
  return out;
}

// Appends the shown form of `text`; past `limit` characters of it, cuts back
// to `limit` - 1 and an ellipsis, without walking the rest of the text.
void appendShown(std::string& out, std::string_view text, Escapes escapes, std::size_t limit) {
  std::size_t width = 0;           // characters shown so far
  std::size_t cutAt = out.size();  // where the cut goes when one is needed
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t scalar = 0;
    std::size_t length = sequence_at(text, at, &scalar);
    // An emoji sequence shows as one picture, its selectors, joiners and
    // tags included, and is cut whole or not at all.
    const bool mayStartEmoji = scalar >= 0x80 || scalar == U'#' || scalar == U'*' || (scalar >= U'0' && scalar <= U'9');
    if (const std::size_t emoji = length != 0 && mayStartEmoji ? emoji_sequence_at(text, at) : 0; emoji != 0) {
      width += scalar_count(text.substr(at, emoji));
      if (width > limit) {
        out.resize(cutAt);
        out += "\u2026";
        return;
      }
      out.append(text.substr(at, emoji));
      if (limit != whole && width < limit) cutAt = out.size();
      at += emoji;
      continue;
    }
    std::string escape;
    if (length == 0) {
      unsigned char byte = static_cast<unsigned char>(text[at]);
      escape = {'\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
      length = 1;
    } else {
      escape = escapeOf(scalar, escapes);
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

}  // namespace unicode
