#pragma once
// The words of a control-channel line, split at white space, and the
// counts they carry.

#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

inline std::vector<std::string> wordsOf(std::string_view line) {
  std::istringstream stream{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// A count written as plain decimal digits, no sign, within `most`; nothing
// for any other word, so "-1" is refused rather than wrapped round.
inline std::optional<std::uint64_t> countOf(std::string_view word, std::uint64_t most) {
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t count = 0;
  const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), count);
  if (failed != std::errc() || end != word.data() + word.size() || count > most) return std::nullopt;
  return count;
}

}  // namespace harness
