/*
 * Recovers the account id of whoever signed a sign-in challenge. The hex signature is decoded to
 * 65 bytes, and the prefixed challenge is hashed with OpenSSL SHA-256. libsecp256k1 then recovers
 * the public key, which is serialised compressed and turned into an account id. Every failing step
 * returns nothing rather than throwing. One verify-only context is shared by all calls.
 */
#include "signer.hpp"

#include <array>
#include <cstdint>

#include <openssl/evp.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include "core/account.hpp"
#include "core/labels.hpp"

namespace plane {
namespace {

// Recovery and verification need no secret, so no blinding seed either.
const secp256k1_context* verifying() {
  // This is a function-local static, so it is created once on first use, its initialisation is
  // thread-safe, and it is never destroyed.
  static const secp256k1_context* const made = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  return made;
}

// Only lower-case hex digits are accepted. Any other character, including 'A' to 'F', makes the
// signature malformed.
std::optional<std::uint8_t> nibble(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
  if (digit >= 'a' && digit <= 'f') return static_cast<std::uint8_t>(digit - 'a' + 10);
  return std::nullopt;
}

std::optional<std::array<std::uint8_t, 65>> bytesOf(std::string_view hex) {
  std::array<std::uint8_t, 65> bytes{};
  // The length is checked against account::signatureLength before any indexing. The loop then
  // reads two digits per byte, hex[0] through hex[129].
  if (hex.size() != account::signatureLength) return std::nullopt;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto high = nibble(hex[2 * i]);
    const auto low = nibble(hex[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    // Example: "a3" gives 10 << 4 | 3 = 163.
    bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return bytes;
}

std::optional<std::array<std::uint8_t, 32>> digestOf(std::string_view challenge) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_MD_CTX* hashing = EVP_MD_CTX_new();
  // The chain stops at the first OpenSSL call that fails. The digest counts only if it came out at
  // exactly 32 bytes.
  const bool done = hashing && EVP_DigestInit_ex(hashing, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(hashing, Labels::challengePrefix.data(), Labels::challengePrefix.size()) == 1 &&
                    EVP_DigestUpdate(hashing, challenge.data(), challenge.size()) == 1 &&
                    EVP_DigestFinal_ex(hashing, digest.data(), &length) == 1 && length == digest.size();
  // Runs on every path, so the context is released even when hashing failed partway.
  EVP_MD_CTX_free(hashing);
  if (!done) return std::nullopt;
  return digest;
}

}  // namespace

std::optional<std::string> signerOf(std::string_view challenge, std::string_view signature) {
  const auto bytes = bytesOf(signature);
  // The last byte is the recovery id, and only 0 to 3 are passed on to the parse.
  if (!bytes || (*bytes)[64] > 3) return std::nullopt;
  const auto digest = digestOf(challenge);
  if (!digest) return std::nullopt;
  secp256k1_ecdsa_recoverable_signature parsed;
  if (secp256k1_ecdsa_recoverable_signature_parse_compact(verifying(), &parsed, bytes->data(), (*bytes)[64]) != 1) {
    return std::nullopt;
  }
  secp256k1_pubkey point;
  if (secp256k1_ecdsa_recover(verifying(), &point, &parsed, digest->data()) != 1) return std::nullopt;
  // The compressed serialisation must fill exactly account::publicKeySize bytes, or the result is
  // refused.
  std::array<std::uint8_t, account::publicKeySize> compressed{};
  std::size_t length = compressed.size();
  if (secp256k1_ec_pubkey_serialize(verifying(), compressed.data(), &length, &point, SECP256K1_EC_COMPRESSED) != 1 ||
      length != compressed.size()) {
    return std::nullopt;
  }
  return account::id_of_public(compressed);
}

}  // namespace plane
