// The update manifest comes from the network. Whatever bytes it holds, the
// reader answers without crashing, and a manifest it reads names a file
// only through a version of dot-separated numbers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "settings-update/updates.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto manifest = Updates::Manifest::decode(input);
  if (!manifest) return 0;
  if (Updates::namesFile(manifest->version)) {
    for (const char c : manifest->version)
      fuzz::require(c == '.' || (c >= '0' && c <= '9'), "a version that names a file is digits and dots", input);
  }
  (void)Updates::newer(manifest->version, "1.2.0");
  (void)Updates::newer("1.2.0", manifest->version);
  return 0;
}
