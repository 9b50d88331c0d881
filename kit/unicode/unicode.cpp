#include "unicode/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include <utf8proc.h>

#include "unicode/emoji_tables.hpp"

namespace unicode {
namespace {

// Reads one scalar at `at`; returns its length in bytes, or a negative
// value when the bytes there do not decode.
utf8proc_ssize_t next(std::string_view text, std::size_t at, utf8proc_int32_t& scalar) {
  // ASCII is most of what passes through here and needs no library call.
  if (static_cast<unsigned char>(text[at]) < 0x80) {
    scalar = static_cast<unsigned char>(text[at]);
    return 1;
  }
  return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                          static_cast<utf8proc_ssize_t>(text.size() - at), &scalar);
}

std::optional<std::string> map(std::string_view text, int options) {
  if (!valid(text)) return std::nullopt;
  utf8proc_uint8_t* out = nullptr;
  utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                         static_cast<utf8proc_ssize_t>(text.size()), &out,
                                         static_cast<utf8proc_option_t>(options | UTF8PROC_STABLE));
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
  if (length < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

// Calls on_scalar(scalar) for each decodable scalar and on_byte(byte) for
// each byte that does not decode; stops early when either returns false.
template <typename OnScalar, typename OnByte>
bool walk(std::string_view text, OnScalar on_scalar, OnByte on_byte) {
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t scalar = 0;
    utf8proc_ssize_t length = next(text, at, scalar);
    if (length <= 0) {
      if (!on_byte(text[at])) return false;
      ++at;
      continue;
    }
    if (!on_scalar(scalar)) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

// Maps each scalar through `mapping`, which appends to the output; bytes
// that do not decode are copied through.
template <typename Mapping>
std::string each_scalar(std::string_view text, Mapping mapping) {
  std::string out;
  out.reserve(text.size());
  walk(
      text,
      [&](utf8proc_int32_t scalar) {
        mapping(out, scalar);
        return true;
      },
      [&](char byte) {
        out.push_back(byte);
        return true;
      });
  return out;
}

}  // namespace

std::optional<std::u32string> decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const bool whole = walk(
      text,
      [&](utf8proc_int32_t scalar) {
        out.push_back(static_cast<char32_t>(scalar));
        return true;
      },
      [](char) { return false; });
  if (!whole) return std::nullopt;
  return out;
}

namespace {
// Length of the run of ASCII bytes at `at`, taken eight at a time.
std::size_t asciiRun(std::string_view text, std::size_t at) {
  std::size_t from = at;
  while (at + 8 <= text.size()) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + at, sizeof block);
    if (block & 0x8080808080808080u) break;
    at += 8;
  }
  return at - from;
}
}  // namespace

bool valid(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    at += asciiRun(text, at);
    if (at == text.size()) break;
    utf8proc_int32_t scalar = 0;
    utf8proc_ssize_t length = next(text, at, scalar);
    if (length <= 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

std::size_t sequence_at(std::string_view text, std::size_t at, char32_t* scalar) {
  utf8proc_int32_t value = 0;
  const utf8proc_ssize_t length = next(text, at, value);
  if (length <= 0) return 0;
  if (scalar) *scalar = static_cast<char32_t>(value);
  return static_cast<std::size_t>(length);
}

namespace {
// How many bytes from `at`, where no valid sequence starts, one U+FFFD
// replaces: the longest run (at most three bytes) that some continuation
// bytes would finish into a valid sequence, or one byte. Only a sequence's
// second byte has a range narrower than any continuation byte's, and a run
// of two or more holds it already, so finishing with 0x80 bytes is a fair
// test.
std::size_t invalid_run(std::string_view text, std::size_t at) {
  for (std::size_t run = std::min<std::size_t>(3, text.size() - at); run >= 2; --run) {
    for (std::size_t added = 1; run + added <= 4; ++added) {
      std::string finished(text.substr(at, run));
      finished.append(added, '\x80');
      if (sequence_at(finished, 0) == finished.size()) return run;
    }
  }
  return 1;
}
}  // namespace

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (const std::size_t length = sequence_at(bytes, at); length > 0) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out += "\xEF\xBF\xBD";
      at += invalid_run(bytes, at);
    }
  }
  return out;
}

void append(std::string& out, char32_t scalar) {
  utf8proc_uint8_t buffer[4];
  if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(scalar))) scalar = 0xFFFD;
  utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t scalar : scalars) append(out, scalar);
  return out;
}

std::optional<std::string> nfc(std::string_view text) { return map(text, UTF8PROC_COMPOSE); }
std::optional<std::string> nfd(std::string_view text) { return map(text, UTF8PROC_DECOMPOSE); }
std::optional<std::string> fold(std::string_view text) { return map(text, UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD); }

std::string lower(std::string_view text) {
  return each_scalar(text, [](std::string& out, utf8proc_int32_t scalar) {
    append(out, static_cast<char32_t>(utf8proc_tolower(scalar)));
  });
}

std::string upper(std::string_view text) {
  return each_scalar(text, [](std::string& out, utf8proc_int32_t scalar) {
    append(out, static_cast<char32_t>(utf8proc_toupper(scalar)));
  });
}

std::string lower_full(std::string_view text) {
  // U+0130 is the only unconditional lower-case entry of SpecialCasing.txt
  // whose mapping differs from the simple one (Unicode 15).
  return each_scalar(text, [](std::string& out, utf8proc_int32_t scalar) {
    if (scalar == 0x0130) {
      out += "i\xCC\x87";
    } else {
      append(out, static_cast<char32_t>(utf8proc_tolower(scalar)));
    }
  });
}

bool is_letter(char32_t scalar) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(scalar))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
  }
}

bool is_mark(char32_t scalar) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(scalar))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME: return true;
    default: return false;
  }
}

bool is_space_separator(char32_t scalar) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(scalar)) == UTF8PROC_CATEGORY_ZS;
}

bool is_white_space(char32_t scalar) {
  if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(scalar))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

bool is_control(char32_t scalar) { return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F); }

bool is_invisible_format(char32_t scalar) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(scalar))) {
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

namespace {

// Default_Ignorable_Code_Point as DerivedCoreProperties.txt of Unicode 15.0
// lists it, unassigned code points in its ranges included. utf8proc's
// `ignorable` flag is set for the assigned ones only (it leaves out U+2065,
// U+FFF0..U+FFF8 and most of U+E0000..U+E0FFF), so it cannot stand in. The
// property is stable: later versions assign within these ranges, never
// outside them.
constexpr struct {
  char32_t first, last;
} defaultIgnorable[] = {
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

}  // namespace

bool is_unseen(char32_t scalar) {
  // Most of what is shown lies below the first of them.
  if (scalar < 0xAD) return false;
  const bool noncharacter = (scalar >= 0xFDD0 && scalar <= 0xFDEF) || (scalar & 0xFFFE) == 0xFFFE;
  const bool privateUse = (scalar >= 0xE000 && scalar <= 0xF8FF) || scalar >= 0xF0000;
  if (noncharacter || privateUse) return true;
  for (const auto& range : defaultIgnorable)
    if (scalar >= range.first && scalar <= range.last) return true;
  return false;
}

bool is_printable(char32_t scalar) {
  if (scalar == U' ') return true;
  if (is_unseen(scalar)) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(scalar))) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return false;
    default: return true;
  }
}

namespace {

bool within(const emoji::Range* first, const emoji::Range* last, char32_t scalar) {
  const emoji::Range* range = std::upper_bound(first, last, scalar,
                                               [](char32_t value, const emoji::Range& r) { return value < r.first; });
  return range != first && scalar <= std::prev(range)->last;
}

template <std::size_t count>
bool within(const emoji::Range (&table)[count], char32_t scalar) {
  return within(table, table + count, scalar);
}

bool pictographic(char32_t scalar) {
  // utf8proc gives Extended_Pictographic as it gives the grapheme breaks,
  // for the assigned characters only, which are the ones shown as such.
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(scalar))->boundclass ==
         UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

constexpr char32_t textStyle = 0xFE0E, emojiStyle = 0xFE0F, keycap = 0x20E3, joiner = 0x200D;

// The scalar at `at` and its length, or a length of 0 at the end or where
// the bytes do not decode.
std::size_t scalarAt(std::string_view text, std::size_t at, char32_t& scalar) {
  return at < text.size() ? sequence_at(text, at, &scalar) : 0;
}

// One element of a sequence from `at`: a base with what may follow it. The
// end of the element, or `at` when there is none; `pictograph` tells
// whether a joiner may tie it to the next.
std::size_t elementEnd(std::string_view text, std::size_t at, bool& pictograph) {
  char32_t base = 0;
  std::size_t length = scalarAt(text, at, base);
  if (length == 0) return at;
  pictograph = pictographic(base);
  const bool variation = within(emoji::variationBases, base);
  if (!pictograph && !variation) return at;
  std::size_t end = at + length;
  char32_t next = 0;
  length = scalarAt(text, end, next);
  if (length != 0 && variation && (next == textStyle || next == emojiStyle)) {
    end += length;
    if (next == emojiStyle && within(emoji::keycapBases, base)) {
      length = scalarAt(text, end, next);
      if (length != 0 && next == keycap) return end + length;
    }
    return end;
  }
  if (length != 0 && pictograph && within(emoji::modifiers, next)) end += length;
  return end;
}

}  // namespace

std::size_t emoji_sequence_at(std::string_view text, std::size_t at) {
  char32_t first = 0;
  const std::size_t firstLength = sequence_at(text, at, &first);
  if (firstLength == 0) return 0;
  for (const std::u32string_view flag : emoji::tagSequences) {
    if (flag.front() != first) continue;
    std::size_t end = at;
    bool matches = true;
    for (const char32_t wanted : flag) {
      char32_t scalar = 0;
      const std::size_t length = scalarAt(text, end, scalar);
      if (length == 0 || scalar != wanted) {
        matches = false;
        break;
      }
      end += length;
    }
    if (matches) return end - at;
  }
  bool pictograph = false;
  std::size_t end = elementEnd(text, at, pictograph);
  if (end == at) return 0;
  while (pictograph) {
    char32_t next = 0;
    const std::size_t length = scalarAt(text, end, next);
    if (length == 0 || next != joiner) break;
    bool joinedPictograph = false;
    const std::size_t joinedEnd = elementEnd(text, end + length, joinedPictograph);
    if (!joinedPictograph) break;
    end = joinedEnd;
  }
  return end - at > firstLength ? end - at : 0;
}

std::string isolated(std::string_view text) {
  std::string kept;
  kept.reserve(text.size() + 6);
  bool reorders = false;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t scalar = 0;
    const std::size_t length = sequence_at(text, at, &scalar);
    if (length == 0) {
      kept.push_back(text[at++]);
      continue;
    }
    switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(scalar))->bidi_class) {
      case UTF8PROC_BIDI_CLASS_LRI:
      case UTF8PROC_BIDI_CLASS_RLI:
      case UTF8PROC_BIDI_CLASS_FSI:
      case UTF8PROC_BIDI_CLASS_PDI: at += length; continue;
      case UTF8PROC_BIDI_CLASS_B:
        kept.push_back(' ');
        at += length;
        continue;
      case UTF8PROC_BIDI_CLASS_R:
      case UTF8PROC_BIDI_CLASS_AL:
      case UTF8PROC_BIDI_CLASS_AN:
      case UTF8PROC_BIDI_CLASS_LRE:
      case UTF8PROC_BIDI_CLASS_LRO:
      case UTF8PROC_BIDI_CLASS_RLE:
      case UTF8PROC_BIDI_CLASS_RLO:
      case UTF8PROC_BIDI_CLASS_PDF: reorders = true; break;
      default: break;
    }
    kept.append(text.substr(at, length));
    at += length;
  }
  if (!reorders) return kept;
  return "\u2068" + kept + "\u2069";
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0, at = 0;
  while (at < text.size()) {
    std::size_t run = asciiRun(text, at);
    count += run;
    at += run;
    if (at == text.size()) break;
    utf8proc_int32_t scalar = 0;
    utf8proc_ssize_t length = next(text, at, scalar);
    ++count;  // an undecodable byte counts as one
    at += length <= 0 ? 1 : static_cast<std::size_t>(length);
  }
  return count;
}

namespace {

// Calls step(at, starts) for each scalar, and each byte that does not
// decode, at its offset `at`, `starts` telling whether an extended grapheme
// cluster starts there (UAX #29; an undecodable byte is a cluster of its
// own); stops early when step returns false.
template <typename Step>
void each_scalar_start(std::string_view text, Step step) {
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t scalar = 0;
    utf8proc_ssize_t length = next(text, at, scalar);
    bool starts = true;
    if (length <= 0) {
      previous = -1;
      state = 0;
      length = 1;
    } else {
      starts = previous < 0 || utf8proc_grapheme_break_stateful(previous, scalar, &state);
      previous = scalar;
    }
    if (!step(at, starts)) return;
    at += static_cast<std::size_t>(length);
  }
}

}  // namespace

std::vector<std::size_t> grapheme_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  each_scalar_start(text, [&](std::size_t at, bool starts_cluster) {
    if (starts_cluster) starts.push_back(at);
    return true;
  });
  starts.push_back(text.size());
  return starts;
}

std::string shortened(std::string_view text, std::size_t characters, std::size_t bytes) {
  constexpr std::string_view ellipsis = "\u2026";
  if (text.size() <= bytes) {
    std::size_t count = 0;
    bool fits = true;
    each_scalar_start(text, [&](std::size_t, bool starts) {
      fits = !starts || ++count <= characters;
      return fits;
    });
    if (fits) return std::string(text);
  }
  // The longest start that leaves room for the ellipsis: whole clusters
  // where it can, whole scalars where the first cluster alone is too large.
  const std::size_t room = bytes > ellipsis.size() ? bytes - ellipsis.size() : 0;
  const std::size_t most = characters > 0 ? characters - 1 : 0;
  std::size_t clusters = 0;
  std::size_t clusterCut = 0;
  std::size_t scalarCut = 0;
  each_scalar_start(text, [&](std::size_t at, bool starts) {
    if (at > room) return false;
    scalarCut = at;
    if (!starts) return true;
    if (clusters > most) return false;
    clusterCut = at;
    ++clusters;
    return true;
  });
  const std::size_t cut = clusterCut == 0 && most > 0 ? scalarCut : clusterCut;
  std::string out(text.substr(0, cut));
  out += ellipsis;
  return out;
}

}  // namespace unicode
