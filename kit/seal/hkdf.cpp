/*
 * Derives bytes with OpenSSL's HKDF from key material and an info label, using SHA-256 and no
 * salt; the fetched algorithm and its context are freed by their deleters, the context first as it
 * was declared last.
 */
#include "seal/hkdf.hpp"

#include <memory>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace Hkdf {

bool sha256(std::span<const std::uint8_t> material, std::string_view info, std::span<std::uint8_t> out) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                    &EVP_KDF_CTX_free);
  if (!context) return false;
  // No salt parameter: RFC 5869 then salts with HashLen zero bytes, which is
  // what an empty salt means.
  char digest[] = "SHA256";
  // An empty span may carry a null data pointer; the address of this byte is passed instead,
  // always with length zero.
  unsigned char none = 0;
  void* key = material.empty() ? static_cast<void*>(&none)
                               : static_cast<void*>(const_cast<std::uint8_t*>(material.data()));
  void* label = info.empty() ? static_cast<void*>(&none) : static_cast<void*>(const_cast<char*>(info.data()));
  // A string length of 0 lets OpenSSL take the digest name's own length.
  OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key, material.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, label, info.size()),
      OSSL_PARAM_construct_end(),
  };
  // Any failure, including a missing algorithm or context, leaves `out` zeroed rather than
  // half-filled.
  if (EVP_KDF_derive(context.get(), out.data(), out.size(), parameters) == 1) return true;
  OPENSSL_cleanse(out.data(), out.size());
  return false;
}

}  // namespace Hkdf
