// An update image's Info.json is read before its signature is checked.
// Whatever bytes it holds, the reader answers without crashing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings-update/app_bundle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)AppBundle::readInfo(input);
  return 0;
}
