#pragma once
// HKDF with SHA-256 (RFC 5869) and an empty salt, as every key of the kit
// is derived.

#include <cstdint>
#include <span>
#include <string_view>

namespace Hkdf {

// Fills `out` from the input key material and `info`; false when the
// library fails, with `out` wiped.
bool sha256(std::span<const std::uint8_t> material, std::string_view info, std::span<std::uint8_t> out);

}  // namespace Hkdf
