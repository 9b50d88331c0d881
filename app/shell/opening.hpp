#pragma once
// What the app is handed to open (its own arguments, a later launch's, or
// the files chosen in the open dialog): config files by path or file URL,
// and import links. Plain C++.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "seal/import_link.hpp"

namespace Opening {

// A file to offer, by its path as given.
struct File {
  std::string path;
  bool operator==(const File&) const = default;
};

// What one argument is: a file, an import link under the main scheme, or
// nothing the app takes (a web address, a link of another scheme).
using Thing = std::variant<std::monostate, File, ImportLink>;

// Reads one argument. The raw text goes to the link reader, which allows
// any case and white space; a URL library's round trip would re-encode it.
// A file URL ("file:///a%20b.conf", host empty or "localhost") gives its
// decoded path.
Thing read(std::string_view argument);

// True when the argument begins with a URL scheme ("https:", "file:").
bool hasScheme(std::string_view argument);

// The argument as a receiver in another working folder reads it: a path
// without a scheme made absolute against `folder`; anything else as it is.
std::string absolute(std::string_view argument, std::string_view folder);

}  // namespace Opening

// Where taken files and links go: the account store's tunnel keeper in the
// app, a fake in tests.
class Offers {
 public:
  virtual ~Offers() = default;
  // Reads and offers the config file; none, or the refusal to show.
  virtual std::optional<std::string> offerFile(const std::string& path) = 0;
  virtual void offerLink(ImportLink link) = 0;
};
