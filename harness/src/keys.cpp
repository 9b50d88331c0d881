/*
 * Makes WireGuard key material with OpenSSL. An X25519 pair comes from EVP key generation, and a
 * preshared key comes from 32 bytes of RAND_bytes. Both are encoded as standard base64 by
 * EVP_EncodeBlock. The raw secret bytes on the stack are cleansed once encoded.
 */
#include "keys.hpp"

#include <array>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace harness {
namespace {

std::string base64(const unsigned char* bytes, std::size_t size) {
  // EVP_EncodeBlock writes 4 characters per 3 input bytes plus a terminating NUL: 32 bytes need
  // 4*11 = 44 characters and 45 bytes of room.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  // Drops the NUL, leaving 44 characters that end in one '=' of padding.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::expected<KeyPair, std::string> newKeyPair() {
  // The context and, below, the key are freed on every return path by their unique_ptr deleters.
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr),
                                                                      EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0)
    return std::unexpected("cannot set up X25519 key generation");
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_keygen(context.get(), &raw) <= 0) return std::unexpected("X25519 key generation failed");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
  std::array<unsigned char, 32> privateBytes{};
  std::array<unsigned char, 32> publicBytes{};
  std::size_t privateSize = privateBytes.size();
  std::size_t publicSize = publicBytes.size();
  // The sizes are checked as well as the calls, so only exactly 32-byte raw keys are encoded.
  if (EVP_PKEY_get_raw_private_key(key.get(), privateBytes.data(), &privateSize) <= 0 ||
      EVP_PKEY_get_raw_public_key(key.get(), publicBytes.data(), &publicSize) <= 0 || privateSize != 32 ||
      publicSize != 32) {
    return std::unexpected("cannot read the X25519 key");
  }
  KeyPair pair{base64(privateBytes.data(), privateSize), base64(publicBytes.data(), publicSize)};
  // Only the stack copy is wiped; the base64 text in the returned pair still holds the private
  // key.
  OPENSSL_cleanse(privateBytes.data(), privateBytes.size());
  return pair;
}

std::expected<std::string, std::string> newPresharedKey() {
  std::array<unsigned char, 32> bytes{};
  // RAND_bytes signals success only with 1, so any other value is treated as failure.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    return std::unexpected("no random bytes for a preshared key");
  std::string key = base64(bytes.data(), bytes.size());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

}  // namespace harness
