#pragma once
// The core library with its two random choices fixed, for tests of the
// passphrase screen and the pages that host it: minting gives one known
// phrase and the pair asked back is always words 3 and 8.

#include "passphrase/passphrase_library.hpp"

#include <cstring>
#include <string>

namespace passphrasetest {

// A phrase of twelve list words whose checksum holds, other than the minted one.
inline const std::string validPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

inline const char* const fixedPhrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
// The fixed pair asked back: word 3 ("thank") and word 8 ("useful").
inline constexpr int askedFirst = 2;
inline constexpr int askedSecond = 7;

inline PassphraseLibrary fixedLibrary() {
  PassphraseLibrary library;
  library.mintPhrase = [](char* buffer, std::size_t capacity) -> intptr_t {
    const std::size_t length = std::strlen(fixedPhrase);
    if (capacity < length) return -2;
    std::memcpy(buffer, fixedPhrase, length);
    return intptr_t(length);
  };
  library.twoToAsk = [](int32_t, int32_t, uint8_t* out) -> int32_t {
    out[0] = askedFirst;
    out[1] = askedSecond;
    return 0;
  };
  return library;
}

}  // namespace passphrasetest
