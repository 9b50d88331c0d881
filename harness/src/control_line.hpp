#pragma once
// The words of a control-channel line, split at white space.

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

}  // namespace harness
