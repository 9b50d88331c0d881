#include "proto/status_drift.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>

namespace Proto {

namespace {

constexpr std::string_view head = R"({"result":"status","updated_at":)";

// A figure's key as written between its opening quote and its value, and
// the largest value its record holds.
struct Figure {
  std::string_view key;
  std::uint64_t most;
};

constexpr std::uint64_t wide = std::numeric_limits<std::uint64_t>::max();
constexpr Figure figures[] = {
    {R"(rx_bytes":)", wide},
    {R"(tx_bytes":)", wide},
    {R"(last_handshake_age_secs":)", wide},
    {R"(latency_ms":)", std::numeric_limits<std::uint32_t>::max()},
    {R"(loss_permil":)", std::numeric_limits<std::uint16_t>::max()},
    {R"(cpu_ms":)", wide},
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// The plain whole number `text` (no sign, no leading zero), at most `most`.
std::optional<std::uint64_t> whole(std::string_view text, std::uint64_t most) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failed != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
  return value;
}

// Whether the value at `at` in `line` is a figure's: its key ends right
// before it, opened just after a brace or a comma. In a line the reader
// took, a quote there opens a string (a string's own quotes are escaped,
// and a closing quote is followed by neither), and one that is followed
// by a colon is a key. The largest value it may hold, or nothing.
std::optional<std::uint64_t> figureAt(std::string_view line, std::size_t at) {
  for (const Figure& figure : figures) {
    const std::size_t size = figure.key.size() + 2;  // the opening quote and what comes before it
    if (at < size) continue;
    const std::size_t from = at - size;
    if ((line[from] == '{' || line[from] == ',') && line[from + 1] == '"' &&
        line.substr(from + 2, figure.key.size()) == figure.key)
      return figure.most;
  }
  return std::nullopt;
}

// The first index from `i` in `a` and `j` in `b` at which the two differ
// or one ends, as the offset from both.
std::size_t same(std::string_view a, std::size_t i, std::string_view b, std::size_t j) {
  const std::size_t n = std::min(a.size() - i, b.size() - j);
  // Compared a block at a time by the C library, and only a block that
  // differs byte by byte.
  constexpr std::size_t block = 256;
  std::size_t k = 0;
  while (k + block <= n && std::memcmp(a.data() + i + k, b.data() + j + k, block) == 0) k += block;
  while (k < n && a[i + k] == b[j + k]) ++k;
  return k;
}

}  // namespace

std::optional<std::uint64_t> figuresMovedOnly(std::string_view before, std::string_view after) {
  if (!before.starts_with(head) || !after.starts_with(head)) return std::nullopt;
  std::size_t i = 0, j = 0;
  for (;;) {
    const std::size_t k = same(before, i, after, j);
    i += k;
    j += k;
    if (i == before.size() && j == after.size()) break;
    // The lines part here: both sides must be within the same number, at a
    // figure's value. Up to here they are alike, so it starts alike.
    std::size_t start = i;
    while (start > 0 && digit(before[start - 1])) --start;
    const std::size_t back = i - start;
    std::size_t endBefore = i, endAfter = j;
    while (endBefore < before.size() && digit(before[endBefore])) ++endBefore;
    while (endAfter < after.size() && digit(after[endAfter])) ++endAfter;
    // Bytes that part outside any digit ("1.5" for "15", "null" for "0")
    // are more than a figure's move.
    if (endBefore == i && endAfter == j) return std::nullopt;
    if (endBefore == start || endAfter == j - back) return std::nullopt;
    const auto most = start == head.size() ? std::optional<std::uint64_t>(wide) : figureAt(before, start);
    if (!most || !whole(after.substr(j - back, endAfter - (j - back)), *most)) return std::nullopt;
    i = endBefore;
    j = endAfter;
  }
  std::size_t end = head.size();
  while (end < after.size() && digit(after[end])) ++end;
  return whole(after.substr(head.size(), end - head.size()), wide);
}

}  // namespace Proto
