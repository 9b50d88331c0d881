#pragma once
// Fixed domain labels of the account crypto. Ids, links and sign-in all
// follow from these bytes: changing one orphans every account made before.
// Each label lives here once; every user (sealing, the core library, the
// control-plane test server) includes this header.

#include <string_view>

namespace Labels {

// HKDF info of the account key derived from a phrase's seed.
inline constexpr std::string_view account = "bramblecot-account";
// Hashed in front of every sign-in challenge before it is signed; the
// control plane verifies under the same prefix.
inline constexpr std::string_view challengePrefix = "bramblecot-control-plane-sign-in";
// HKDF info of every sealing key of import links.
inline constexpr std::string_view sealPurpose = "bramblecot-import-seal1";
// Derivation label of a tunnel's identity.
inline constexpr std::string_view tunnelIdentity = "bramblecot-config-id";

}  // namespace Labels
