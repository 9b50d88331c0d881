#include "account/region.hpp"

#include "unicode/unicode.hpp"

namespace {
// From "A" (U+0041) to REGIONAL INDICATOR SYMBOL LETTER A (U+1F1E6).
constexpr char32_t indicatorShift = 0x1F1E6 - U'A';
constexpr char32_t lastScalar = 0x10FFFF;

std::string_view firstPiece(std::string_view code) {
  std::size_t begin = code.find_first_not_of('-');
  if (begin == std::string_view::npos) return {};
  std::size_t end = code.find('-', begin);
  return code.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}
}  // namespace

std::optional<std::string> Region::flag(std::optional<std::string_view> code) {
  if (!code) return std::nullopt;
  const std::string_view piece = firstPiece(*code);
  // Two characters as a reader sees them: grapheme clusters, not bytes.
  if (unicode::grapheme_starts(piece).size() != 3) return std::nullopt;
  const auto scalars = unicode::decode(unicode::upper(piece));
  if (!scalars) return std::nullopt;
  std::string flag;
  for (char32_t scalar : *scalars) {
    if (scalar > lastScalar - indicatorShift) continue;
    unicode::append(flag, scalar + indicatorShift);
  }
  return flag;
}
