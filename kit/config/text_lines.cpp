#include "config/text_lines.hpp"

#include <charconv>

#include "unicode/unicode.hpp"

namespace config_text {
namespace {

struct Scalar {
  char32_t value = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The scalar that starts at `at`. A byte that does not start a well-formed
// sequence stands alone and is no scalar, so it can never be taken for a
// line break or a space.
Scalar scalarAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || text.size() - at < length) return {};
  // Cheap refusal before the full check (overlong forms, surrogates).
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return {};
  }
  auto decoded = unicode::decode(text.substr(at, length));
  if (!decoded || decoded->size() != 1) return {};
  return {(*decoded)[0], length, true};
}

// The scalar that ends right before `end`, found the way a forward decode
// would find it: a lead byte can never sit inside a well-formed sequence,
// so a well-formed sequence that ends at `end` is the one a forward decode
// meets; otherwise the last byte stands alone.
Scalar scalarBefore(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    Scalar scalar = scalarAt(text, end - length);
    if (scalar.valid && scalar.length == length) return scalar;
  }
  return {};
}

template <typename Predicate>
std::string_view trimmed(std::string_view text, Predicate trims) {
  std::size_t first = 0;
  while (first < text.size()) {
    Scalar scalar = scalarAt(text, first);
    if (!scalar.valid || !trims(scalar.value)) break;
    first += scalar.length;
  }
  std::size_t last = text.size();
  while (last > first) {
    Scalar scalar = scalarBefore(text, last);
    if (!scalar.valid || !trims(scalar.value)) break;
    last -= scalar.length;
  }
  return text.substr(first, last - first);
}

// Only these bytes can begin a line break: the ASCII breaks, and the lead
// bytes of NEL (C2 85) and of U+2028 and U+2029 (E2 80 A8, E2 80 A9). Lead
// bytes never occur inside a well-formed sequence, so looking at just these
// positions finds exactly the breaks a full decode would find.
bool mayBeginLineBreak(char byte) {
  switch (static_cast<unsigned char>(byte)) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0xC2:
    case 0xE2: return true;
    default: return false;
  }
}

// The length of the line break at `at`, or 0.
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
  if (!mayBeginLineBreak(text[at])) return 0;
  Scalar scalar = scalarAt(text, at);
  if (!scalar.valid || !isLineBreak(scalar.value)) return 0;
  if (scalar.value == U'\r' && at + 1 < text.size() && text[at + 1] == '\n') return 2;
  return scalar.length;
}

}  // namespace

bool isLineBreak(char32_t scalar) {
  switch (scalar) {
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U'\u0085':
    case U'\u2028':
    case U'\u2029': return true;
    default: return false;
  }
}

std::optional<std::string_view> LineReader::next() {
  if (done_) return std::nullopt;
  for (std::size_t at = start_; at < text_.size(); ++at) {
    if (std::size_t length = lineBreakAt(text_, at)) {
      auto line = text_.substr(start_, at - start_);
      start_ = at + length;
      return line;
    }
  }
  done_ = true;
  return text_.substr(start_);
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  LineReader reader(text);
  while (auto line = reader.next()) out.push_back(*line);
  return out;
}

bool holdsLineBreak(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (lineBreakAt(text, at)) return true;
  }
  return false;
}

std::string_view trimSpaces(std::string_view text) {
  return trimmed(text, [](char32_t c) { return c == U'\t' || unicode::is_space_separator(c); });
}

std::string_view trimWhiteSpace(std::string_view text) {
  return trimmed(text, [](char32_t c) { return unicode::is_white_space(c); });
}

std::string lowered(std::string_view text) { return unicode::lower_full(text); }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  auto foldedA = unicode::fold(a);
  auto foldedB = unicode::fold(b);
  if (foldedA && foldedB) return *foldedA == *foldedB;
  return lowered(a) == lowered(b);
}

std::optional<std::string_view> headerName(std::string_view trimmedLine) {
  if (trimmedLine.size() < 2 || trimmedLine.front() != '[' || trimmedLine.back() != ']') return std::nullopt;
  return trimSpaces(trimmedLine.substr(1, trimmedLine.size() - 2));
}

bool isInterfaceHeader(std::string_view line) {
  auto name = headerName(trimSpaces(line));
  return name && lowered(*name) == "interface";
}

std::vector<std::string> list(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    auto piece = trimSpaces(text.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a minus sign but not a plus sign.
  std::string_view parsed = text.front() == '-' ? text : digits;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
  if (error != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
  return value;
}

std::string joined(const std::vector<std::string_view>& lines) {
  std::string out;
  std::size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (auto line : lines) size += line.size();
  out.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

}  // namespace config_text
