#pragma once
// Sealing of config texts into import links: ChaCha20-Poly1305 (RFC 8439)
// under a key derived from the account key, bound to the account id.
// A sealed text is the Crockford form of nonce (12) || ciphertext || tag (16);
// the nonce is the head of the text's SHA-256 digest, so sealing is
// deterministic.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/labels.hpp"

namespace Seal {

// HKDF info of every sealing key.
inline constexpr std::string_view purpose = Labels::sealPurpose;

inline constexpr std::size_t nonceSize = 12;
inline constexpr std::size_t tagSize = 16;

enum class Failure {
  malformed,  // the text does not decode, or is too short to hold a sealed text
  locked,     // authentication failed: wrong key, wrong account or altered text
  notText,    // the opened bytes are not UTF-8
};

// A 256-bit symmetric sealing key; its bytes are wiped when it goes away.
class Key {
 public:
  static constexpr std::size_t size = 32;
  explicit Key(std::span<const std::uint8_t, size> bytes);
  Key(const Key& other);
  Key& operator=(const Key& other);
  ~Key();
  std::span<const std::uint8_t, size> bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, size> bytes_{};
};

// HKDF-SHA256 (RFC 5869) of the secret, empty salt, info `purpose`,
// 32 bytes. Callers pass the account key. nullopt only when the library
// fails.
std::optional<Key> key(std::span<const std::uint8_t> secret);

// The sealed text of `text` under the key, with the account id's UTF-8
// bytes as associated data. nullopt when the cipher fails or the text is
// not UTF-8 (it could never open as text). The empty text seals, but its
// 28 bytes are too short to open: callers never seal an empty config.
std::optional<std::string> seal(const Key& key, std::string_view account, std::string_view text);

// The plain text of a sealed text: malformed when it does not decode or
// holds fewer than 29 bytes, locked when the tag does not verify (no part
// of the plain text is ever returned then), notText when the plain bytes
// are not UTF-8.
std::expected<std::string, Failure> unseal(const Key& key, std::string_view account, std::string_view text);

// unseal() under key(secret); locked should the key derivation itself fail.
std::expected<std::string, Failure> open(std::span<const std::uint8_t> secret, std::string_view account,
                                         std::string_view text);

}  // namespace Seal
