#include "redact.hpp"

#include <array>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace harness {
namespace {

constexpr std::array<std::string_view, 3> secretKeys{"config", "remote", "hooks"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the members of the top-level object of a raw line, calling `member`
// with the decoded key and the raw span of its value. Stops quietly at the
// first byte it cannot make sense of.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void members(const std::function<void(const std::string& key, std::size_t begin, std::size_t end)>& member) {
    skipSpace();
    if (!take('{')) return;
    while (true) {
      skipSpace();
      if (peek() == '}') return;
      std::size_t keyBegin = pos_;
      if (!skipString()) return;
      std::string key = decodeString(text_.substr(keyBegin, pos_ - keyBegin));
      skipSpace();
      if (!take(':')) return;
      skipSpace();
      std::size_t valueBegin = pos_;
      if (!skipValue()) {
        // An unterminated string still hides what follows it.
        if (valueBegin < text_.size() && text_[valueBegin] == '"') member(key, valueBegin, text_.size());
        return;
      }
      member(key, valueBegin, pos_);
      skipSpace();
      if (take(',')) continue;
      return;
    }
  }

 private:
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool take(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }
  bool skipString() {
    if (!take('"')) return false;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '\\') {
        if (pos_ >= text_.size()) return false;
        ++pos_;
      } else if (c == '"') {
        return true;
      }
    }
    return false;
  }
  bool skipValue() {
    char c = peek();
    if (c == '"') return skipString();
    if (c == '{' || c == '[') {
      int depth = 0;
      while (pos_ < text_.size()) {
        char d = text_[pos_];
        if (d == '"') {
          if (!skipString()) return false;
          continue;
        }
        ++pos_;
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') {
          if (--depth == 0) return true;
        }
      }
      return false;
    }
    std::size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && !isSpace(text_[pos_])) ++pos_;
    return pos_ > begin;
  }
  static std::string decodeString(std::string_view raw) {
    if (raw.find('\\') == std::string_view::npos) return std::string(raw.substr(1, raw.size() - 2));
    auto parsed = nlohmann::json::parse(raw, nullptr, false);
    if (parsed.is_string()) return parsed.get<std::string>();
    return {};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string redactRequestLine(std::string_view line) {
  struct Span {
    std::size_t begin, end;
  };
  std::vector<Span> spans;
  Scanner(line).members([&](const std::string& key, std::size_t begin, std::size_t end) {
    for (auto secret : secretKeys) {
      if (key == secret && line[begin] == '"') spans.push_back({begin, end});
    }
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
  std::optional<std::string> command;
  Scanner(line).members([&](const std::string& key, std::size_t begin, std::size_t end) {
    if (key != "command" || command) return;
    auto value = nlohmann::json::parse(line.substr(begin, end - begin), nullptr, false);
    if (value.is_string()) command = value.get<std::string>();
  });
  return command;
}

}  // namespace harness
