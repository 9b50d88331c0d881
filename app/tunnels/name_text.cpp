/*
 * Implements the name text rules on UTF-8 through the unicode helpers. trimmed strips trimmable
 * scalars from each end. typeable drops control and hiding characters. characters and cut count
 * and cut by grapheme starts. pastedLine walks a paste line by line and returns the first line
 * with anything left after typeable and trimming, cut to room. Bytes that do not decode are
 * stepped over one at a time and kept.
 */
#include "tunnels/name_text.hpp"

#include <optional>
#include <vector>

#include "unicode/unicode.hpp"

namespace NameText {

namespace {

bool trimmable(char32_t scalar) { return scalar == U'\t' || unicode::is_space_separator(scalar); }

// The width in bytes of a trimmable scalar spanning [from, to) of `text`,
// where one of the two ends is fixed; 0 when none is there. Bytes that do
// not decode are never trimmed.
std::size_t trimmableWidth(std::string_view piece) {
  const std::optional<std::u32string> one = unicode::decode(piece);
  return one && one->size() == 1 && trimmable((*one)[0]) ? piece.size() : 0;
}

}  // namespace

std::string trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  const auto step = [&](bool front) {
    // Widths 1 to 4 are tried until a piece is valid UTF-8, and that first valid piece decides; if
    // none is valid, or it is not trimmable, trimming stops at that end.
    for (std::size_t width = 1; width <= 4 && width <= end - begin; ++width) {
      const std::string_view piece = front ? text.substr(begin, width) : text.substr(end - width, width);
      if (!unicode::valid(piece)) continue;
      return trimmableWidth(piece);
    }
    return std::size_t{0};
  };
  while (begin < end) {
    const std::size_t width = step(true);
    if (width == 0) break;
    begin += width;
  }
  // end > begin keeps the back pass off what the front pass took, so a text of only spaces comes
  // out empty.
  while (end > begin) {
    const std::size_t width = step(false);
    if (width == 0) break;
    end -= width;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string typeable(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t scalar = 0;
    std::size_t length = unicode::sequence_at(text, at, &scalar);
    // An undecodable byte is kept and passed over alone, so the scan always moves forward.
    if (length == 0) {
      length = 1;
    } else {
      const bool joiner = scalar == U'\u200C' || scalar == U'\u200D';
      if (unicode::is_control(scalar) || (unicode::is_invisible_format(scalar) && !joiner)) {
        at += length;
        continue;
      }
    }
    kept.append(text.substr(at, length));
    at += length;
  }
  return kept;
}

// The starts hold one entry more than there are characters, so the count is their number less one.
std::size_t characters(std::string_view text) { return unicode::grapheme_starts(text).size() - 1; }

std::string cut(std::string_view text, std::size_t limit) {
  const std::vector<std::size_t> starts = unicode::grapheme_starts(text);
  // At or under the limit the text comes back whole; otherwise starts[limit] is where the first
  // character past the limit begins, so with a limit of 2 "abc" keeps "ab".
  if (starts.size() - 1 <= limit) return std::string(text);
  return std::string(text.substr(0, starts[limit]));
}

std::string pastedLine(std::string_view pasted, std::size_t room) {
  std::size_t at = 0;
  while (at < pasted.size()) {
    // The line from `at` to its end, and where the next one starts.
    std::size_t end = at;
    std::size_t next = pasted.size();
    while (end < pasted.size()) {
      char32_t scalar = 0;
      const std::size_t length = unicode::sequence_at(pasted, end, &scalar);
      if (length == 0) {
        // An undecodable byte never breaks a line and stays in it.
        ++end;
        continue;
      }
      const bool breaks = scalar == U'\n' || scalar == U'\r' || scalar == U'\v' || scalar == U'\f' ||
                          scalar == U'\u0085' || scalar == U'\u2028' || scalar == U'\u2029';
      if (breaks) {
        next = end + length;
        break;
      }
      end += length;
    }
    const std::string kept = typeable(pasted.substr(at, end - at));
    // A line of only tabs, spaces or dropped characters is skipped and the next is tried; when no
    // line is left the result is empty.
    if (!trimmed(kept).empty()) return cut(kept, room);
    at = next;
  }
  return {};
}

}  // namespace NameText
