#pragma once
// Who signed a sign-in challenge. The client never names its account: the
// server recovers the public key from the signature and takes its id.

#include <optional>
#include <string>
#include <string_view>

namespace plane {

// The account id of the key that signed `challenge`, given the signature as
// 130 lower-case hex digits (r, s, recovery id 0 to 3) over SHA-256 of the
// challenge prefix and the challenge; nothing when the text is malformed or
// no key is recovered. A damaged signature may still recover some other key:
// then the id is another account's, which the client refuses.
std::optional<std::string> signerOf(std::string_view challenge, std::string_view signature);

}  // namespace plane
