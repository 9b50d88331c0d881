/*
 * Reads and rewrites WireGuard-style config text line by line: each function splits the text with
 * linesOf into views, finds the [Interface] header or a key name, and rejoins with joined.
 * withAddress inserts an Address line after the first header, and damaged, with damageOf mapping a
 * word to a ConfigDamage, makes deliberately broken variants: hook lines, a lowercase header, CRLF
 * endings, or no Interface section. The line views point into the caller's text, so they last only
 * as long as it does.
 */
#include "config_lines.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace plane {
namespace {

constexpr std::string_view interfaceHeader = "[Interface]";

// Strips spaces, tabs and CRs at both ends, so "[Interface]\r" still matches the header; an
// all-blank line gives an empty view.
std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The lines of a text without their LFs; a final LF ends the last line.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // find gives npos when no LF is left, and min turns that into the size, taking the last line
    // whole: "a\nb" gives "a","b", "a\n" gives "a", and "a\n\nb" keeps the empty middle line.
    const auto end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Every line, the last included, gets `end`, so the result always ends in a line ending even when
// the input did not.
std::string joined(const std::vector<std::string_view>& lines, std::string_view end = "\n") {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// Compares byte by byte after tolower, so "privatekey" matches "PrivateKey".
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool isInterface(std::string_view line) { return trimmed(line) == interfaceHeader; }

}  // namespace

bool hasInterfaceHeader(std::string_view config) {
  const auto lines = linesOf(config);
  return std::any_of(lines.begin(), lines.end(), isInterface);
}

// Only the text before a line's first '=' is compared, so "# Address = x" does not match
// "Address", since its trimmed key keeps the "#".
bool hasKey(std::string_view config, std::string_view key) {
  for (std::string_view line : linesOf(config)) {
    const auto equals = line.find('=');
    if (equals != std::string_view::npos && sameIgnoringCase(trimmed(line.substr(0, equals)), key)) return true;
  }
  return false;
}

// The inserted view points into this local string; joined copies it before the function returns.
// Without a header, only the line endings are normalised.
std::string withAddress(std::string_view config, std::string_view address) {
  const std::string line = "Address = " + std::string(address);
  std::vector<std::string_view> lines = linesOf(config);
  const auto header = std::find_if(lines.begin(), lines.end(), isInterface);
  if (header != lines.end()) lines.insert(std::next(header), line);
  return joined(lines);
}

// On an unknown word `into` is left unchanged.
bool damageOf(std::string_view word, ConfigDamage& into) {
  static constexpr std::pair<std::string_view, ConfigDamage> words[] = {
      {"hooks", ConfigDamage::hooks},
      {"lowercase", ConfigDamage::lowercaseHeader},
      {"crlf", ConfigDamage::crlf},
      {"no_interface", ConfigDamage::noInterface},
  };
  for (const auto& [name, damage] : words) {
    if (word == name) {
      into = damage;
      return true;
    }
  }
  return false;
}

std::string damaged(std::string_view config, ConfigDamage damage) {
  std::vector<std::string_view> lines = linesOf(config);
  const auto header = std::find_if(lines.begin(), lines.end(), isInterface);
  switch (damage) {
    // The only case that returns the input exactly; the others rejoin it with LF or CRLF.
    case ConfigDamage::none: return std::string(config);
    case ConfigDamage::hooks:
      if (header != lines.end()) {
        lines.insert(std::next(header), {"PostUp = touch /tmp/bramblecot-hook-ran", "PreDown = true"});
      }
      return joined(lines);
    case ConfigDamage::lowercaseHeader: {
      std::string text = joined(lines);
      // Replaces the first "[Interface]" anywhere in the text, whatever line it is on.
      if (const auto at = text.find(interfaceHeader); at != std::string::npos)
        text.replace(at, interfaceHeader.size(), "[interface]");
      return text;
    }
    case ConfigDamage::crlf: return joined(lines, "\r\n");
    case ConfigDamage::noInterface: {
      // The header and its section's lines go, up to the next section.
      if (header == lines.end()) return joined(lines);
      // The section ends at the next line whose trimmed text starts with '[': for [Interface],
      // PrivateKey, Address, [Peer], the first three go and [Peer] onward stays.
      auto end = std::find_if(std::next(header), lines.end(),
                              [](std::string_view line) { return trimmed(line).starts_with('['); });
      lines.erase(header, end);
      return joined(lines);
    }
  }
  // Reached only for a ConfigDamage value outside the cases above.
  return std::string(config);
}

}  // namespace plane
