#pragma once
// The control plane's answers read as JSON, refusing any that nest deeper
// than its records can: a value nested hundreds of thousands deep parses,
// but writing it out again (as the issued record is, for the protocol's
// reader) recurses once per level and runs out of stack.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

// The deepest any answer nests is an issued record's list inside the
// record inside the listing's array inside the answer: four. The rest is
// room to grow.
inline constexpr int planeAnswerDepth = 16;

// Whether the arrays and objects of `text` nest no deeper than `most`,
// found by one pass over the bytes that skips strings; it says nothing of
// whether `text` is JSON.
inline bool nestsWithin(std::string_view text, int most) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > most) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// `body` as JSON; discarded when it is not JSON or nests too deep.
inline nlohmann::json planeJson(std::string_view body) {
  if (!nestsWithin(body, planeAnswerDepth)) return nlohmann::json::value_t::discarded;
  return nlohmann::json::parse(body, nullptr, false);
}
