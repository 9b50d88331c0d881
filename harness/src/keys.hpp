#pragma once
// Fresh WireGuard key material: X25519 key pairs and a preshared key, each
// as the standard base64 of its 32 bytes.

#include <expected>
#include <string>

namespace harness {

struct KeyPair {
  std::string privateKey;
  std::string publicKey;
};

std::expected<KeyPair, std::string> newKeyPair();
std::expected<std::string, std::string> newPresharedKey();

}  // namespace harness
