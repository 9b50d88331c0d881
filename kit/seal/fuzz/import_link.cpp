// Import links arrive pasted and scanned. A link that reads must read the
// same when written out again under its scheme, and its sealed part goes on
// to the opener. A text sealed into a link of its own comes back through
// the scanner and the opener unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "fuzz_keys.hpp"
#include "seal/import_link.hpp"
#include "seal/seal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const Seal::Key key = *Seal::key(fuzz::secretBytes());

  for (std::string_view scheme : ImportLink::schemes) {
    auto link = ImportLink::read(input, scheme);
    if (!link) continue;
    fuzz::require(link->account.size() == ImportLink::accountLength, "an account id has its length", input);
    fuzz::require(!link->sealed.empty(), "a link carries a sealed text", input);
    std::string written = std::string(scheme) + "/" + link->account + "/" + link->sealed;
    fuzz::require(ImportLink::read(written, scheme) == link, "a link written out reads the same", input);
    Seal::open(fuzz::secretBytes(), link->account, link->sealed);
  }
  if (auto link = ImportLink::scanned(input)) Seal::open(fuzz::secretBytes(), link->account, link->sealed);

  if (input.empty()) return 0;
  auto sealed = Seal::seal(key, fuzz::account, input);
  if (!sealed) return 0;
  std::string made = std::string(ImportLink::scheme) + "/" + std::string(fuzz::account) + "/" + *sealed;
  auto link = ImportLink::scanned(made);
  fuzz::require(link.has_value(), "a made link scans", input);
  auto opened = Seal::open(fuzz::secretBytes(), link->account, link->sealed);
  fuzz::require(opened && *opened == input, "a made link opens to its text", input);
  return 0;
}
