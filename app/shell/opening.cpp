/*
 * Sorts an argument into a file path, an import link or nothing, and makes relative paths absolute
 * for a reader in another working folder. read tries a file URL first, then an import link, and
 * only then takes scheme-less text as a plain path, so a file URL never reaches the link reader.
 */
#include "shell/opening.hpp"

#include <filesystem>

namespace Opening {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file URL, percent-decoded; none when it is not one of
// this machine's files.
std::optional<std::string> filePath(std::string_view argument) {
  constexpr std::string_view scheme = "file:";
  if (argument.size() < scheme.size()) return std::nullopt;
  // Compares the first five characters without regard to case, so "FILE:" matches as well.
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = argument[i] >= 'A' && argument[i] <= 'Z' ? char(argument[i] + ('a' - 'A')) : argument[i];
    if (c != scheme[i]) return std::nullopt;
  }
  std::string_view rest = argument.substr(scheme.size());
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  // A query or fragment is not part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A '%' without two hex digits after it stays as it is: "a%2" keeps "%2", while "a%20b"
    // becomes "a b".
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
      path += char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // A NUL cannot be part of a path.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace

bool hasScheme(std::string_view argument) {
  const auto colon = argument.find(':');
  // The name must start with a letter and the colon cannot come first, so "/a:b" and ":x" have no
  // scheme.
  if (colon == std::string_view::npos || colon == 0 || !isAsciiAlpha(argument[0])) return false;
  for (char c : argument.substr(0, colon)) {
    if (!isAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Thing read(std::string_view argument) {
  if (auto path = filePath(argument)) return File{std::move(*path)};
  if (auto link = ImportLink::read(argument, ImportLink::scheme)) return *std::move(link);
  // Empty text, or any scheme other than file and the link scheme, such as "https:", is nothing
  // the app takes.
  if (argument.empty() || hasScheme(argument)) return std::monostate{};
  return File{std::string(argument)};
}

std::string absolute(std::string_view argument, std::string_view folder) {
  // Empty, scheme-bearing and already absolute arguments pass unchanged; "a.conf" against
  // "/home/u" gives "/home/u/a.conf".
  if (argument.empty() || hasScheme(argument) || argument.starts_with('/')) return std::string(argument);
  return (std::filesystem::path(folder) / std::filesystem::path(argument)).string();
}

}  // namespace Opening
