#include "seal/import_link.hpp"

#include <algorithm>

#include "unicode/unicode.hpp"

namespace {

// The text with every White_Space character removed and its ASCII letters
// upper-cased, or nullopt when it is not UTF-8. Links are ASCII: letters of
// other scripts stay as they are rather than turn into link symbols (as
// dotless i would into I, or long s into S).
std::optional<std::string> compacted(std::string_view text) {
  std::optional<std::u32string> scalars = unicode::decode(text);
  if (!scalars) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (char32_t scalar : *scalars) {
    if (unicode::is_white_space(scalar)) continue;
    if (scalar >= 'a' && scalar <= 'z') scalar -= 'a' - 'A';
    unicode::append(out, scalar);
  }
  return out;
}

// Account ids are Crockford symbols: ASCII digits and the capitals other
// than I, L, O and U. Digits of other scripts are never part of an id.
bool isAccountSymbol(char character) {
  if (character >= '0' && character <= '9') return true;
  if (character < 'A' || character > 'Z') return false;
  return character != 'I' && character != 'L' && character != 'O' && character != 'U';
}

}  // namespace

std::optional<ImportLink> ImportLink::read(std::string_view text, std::string_view scheme) {
  std::optional<std::string> clean = compacted(text);
  if (!clean) return std::nullopt;
  std::string_view rest = *clean;
  if (!rest.starts_with(scheme)) return std::nullopt;
  rest.remove_prefix(scheme.size());
  if (!rest.starts_with('/')) return std::nullopt;
  rest.remove_prefix(1);

  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view account = rest.substr(0, slash);
  const std::string_view sealed = rest.substr(slash + 1);
  if (sealed.empty() || sealed.find('/') != std::string_view::npos) return std::nullopt;
  if (account.size() != accountLength || !std::ranges::all_of(account, isAccountSymbol)) {
    return std::nullopt;
  }
  return ImportLink{std::string(account), std::string(sealed)};
}

std::string ImportLink::text() const {
  std::string out(scheme);
  out.append("/").append(account).append("/").append(sealed);
  return out;
}

std::optional<ImportLink> ImportLink::scanned(std::string_view text) {
  for (std::string_view each : schemes) {
    if (std::optional<ImportLink> link = read(text, each)) return link;
  }
  return std::nullopt;
}
