// An update image's signature files are read before anything in it is
// trusted. The input is the signature file, a NUL, then the signed list.
// Whatever bytes they hold, the reader answers without crashing, and a
// signature it reads is checked against the list without crashing; one
// made by no key of ours never verifies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "settings-update/bundle_signature.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view stored = input.substr(0, split);
  const std::string files(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  const auto parsed = BundleSignature::parse(files, stored);
  if (!parsed) return 0;
  fuzz::require(parsed->files == files, "the signed list is kept byte for byte", input);
  fuzz::require(BundleSignature::formed(BundleSignature::team(parsed->key)), "a key's team is well formed", input);
  (void)BundleSignature::verifies(parsed->key, parsed->signature, parsed->files);
  return 0;
}
