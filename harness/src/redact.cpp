#include "redact.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace harness {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the line is exactly one JSON object. nlohmann's validator builds
// nothing, so a deeply nested line costs no memory; it also takes a leading
// byte-order mark, which the check on the first byte then refuses.
bool isObjectLine(std::string_view line) {
  auto first = std::find_if_not(line.begin(), line.end(), isSpace);
  return first != line.end() && *first == '{' && nlohmann::json::accept(line);
}

// Positions in a line already known to be valid JSON, so none of these
// needs to check for the end of the text or a malformed token.
std::size_t endOfString(std::string_view text, std::size_t at) {
  for (++at; text[at] != '"'; ++at) {
    if (text[at] == '\\') ++at;
  }
  return at + 1;
}

std::size_t skipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

std::size_t endOfValue(std::string_view text, std::size_t at) {
  char c = text[at];
  if (c == '"') return endOfString(text, at);
  if (c == '{' || c == '[') {
    std::size_t depth = 0;
    do {
      char d = text[at];
      if (d == '"') {
        at = endOfString(text, at);
        continue;
      }
      if (d == '{' || d == '[') ++depth;
      if (d == '}' || d == ']') --depth;
      ++at;
    } while (depth > 0);
    return at;
  }
  while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
  return at;
}

std::string decodeString(std::string_view raw) {
  if (raw.find('\\') == std::string_view::npos) return std::string(raw.substr(1, raw.size() - 2));
  return nlohmann::json::parse(raw).get<std::string>();
}

// Walks every member of every object in a valid JSON text, without
// recursion, so nesting as deep as a line allows cannot exhaust the stack.
// `take(depth, key)` says whether the member's value is wanted whole (the
// top-level object is depth 1); a wanted value is handed to `value` as a
// span and not looked into.
void walkMembers(std::string_view text, const std::function<bool(std::size_t depth, const std::string& key)>& take,
                 const std::function<void(std::size_t begin, std::size_t end)>& value) {
  std::vector<bool> inObject;
  bool atKey = false;
  std::size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '"') {
      std::size_t begin = at;
      at = endOfString(text, at);
      if (!atKey) continue;
      atKey = false;
      std::string key = decodeString(text.substr(begin, at - begin));
      at = skipSpace(text, skipSpace(text, at) + 1);  // past the colon
      if (take(inObject.size(), key)) {
        std::size_t end = endOfValue(text, at);
        value(at, end);
        at = end;
      }
      continue;
    }
    if (c == '{' || c == '[') {
      inObject.push_back(c == '{');
      atKey = c == '{';
    } else if (c == '}' || c == ']') {
      inObject.pop_back();
    } else if (c == ',') {
      atKey = inObject.back();
    }
    ++at;
  }
}

}  // namespace

std::string lengthOnly(std::size_t bytes) { return "<" + std::to_string(bytes) + " bytes>"; }

bool isSecretKey(std::string_view key) {
  if (key == "config" || key == "remote" || key == "hooks") return true;
  // Key material under any spelling: local_private, PrivateKey, preshared_key;
  // but not private_dns, which is a switch.
  std::string folded;
  for (char c : key) {
    if (c != '_') folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return folded.ends_with("private") || folded.find("privatekey") != std::string::npos ||
         folded.find("preshared") != std::string::npos;
}

std::string redactRequestLine(std::string_view line) {
  if (!isObjectLine(line)) return lengthOnly(line.size());
  struct Span {
    std::size_t begin, end;
  };
  std::vector<Span> spans;
  walkMembers(
      line, [](std::size_t, const std::string& key) { return isSecretKey(key); },
      [&](std::size_t begin, std::size_t end) {
        // A null hides nothing, and showing it tells a test the member was sent.
        if (line.substr(begin, end - begin) != "null") spans.push_back({begin, end});
      });
  std::string out;
  out.reserve(line.size());
  std::size_t at = 0;
  for (const auto& span : spans) {
    out.append(line.substr(at, span.begin - at));
    out.append(redactedText);
    at = span.end;
  }
  out.append(line.substr(at));
  return out;
}

std::optional<std::string> requestCommand(std::string_view line) {
  if (!isObjectLine(line)) return std::nullopt;
  std::optional<std::string> command;
  walkMembers(
      line, [&](std::size_t depth, const std::string& key) { return depth == 1 && key == "command" && !command; },
      [&](std::size_t begin, std::size_t end) {
        if (line[begin] == '"') command = decodeString(line.substr(begin, end - begin));
      });
  return command;
}

}  // namespace harness
