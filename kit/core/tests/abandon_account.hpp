// The account of the twelve-word phrase "abandon ... about", the values
// computed independently of this code; shared by the C++ and C-callable tests.
#pragma once

#include <string>
#include <string_view>

namespace abandon_account {

inline const std::string phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
inline constexpr std::string_view id = "HSCMXV3HSDP4PJM2WP0H7D18QGNM8ATP";
inline constexpr std::string_view keyText = "1V487AS8XA3ZVYRNQTYENCVF0EYFP41TP73NDDQ038T0XSKKM7HG";

}  // namespace abandon_account
