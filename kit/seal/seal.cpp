/*
 * Seals UTF-8 text with ChaCha20-Poly1305 under a key derived by HKDF from a secret, binding the
 * account id as associated data. A sealed text is the Crockford form of nonce, cipher text and tag
 * in that order; the nonce comes from the SHA-256 of the plain text, so the same text, key and
 * account always seal to the same string. unseal reverses the layout and reports malformed, locked
 * or notText; open derives the key, then unseals. Plain bytes and keys are wiped with
 * OPENSSL_cleanse once used.
 */
#include "seal/seal.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "seal/crockford.hpp"
#include "seal/hkdf.hpp"
#include "unicode/unicode.hpp"

namespace Seal {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Null when allocation fails; both callers check before use.
CipherContext cipherContext() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Feeds the account id as associated data; an empty id adds none.
bool addAssociatedData(EVP_CIPHER_CTX* context, std::string_view account, bool encrypting) {
  // So a text sealed for an empty account opens only for an empty account.
  if (account.empty()) return true;
  int written = 0;
  // Both callers cap the id at largestText, 2^30, so this cast to int is exact.
  const int length = static_cast<int>(account.size());
  return encrypting ? EVP_EncryptUpdate(context, nullptr, &written, bytesOf(account), length) == 1
                    : EVP_DecryptUpdate(context, nullptr, &written, bytesOf(account), length) == 1;
}

// Wipes a plain-text buffer when it goes out of scope.
struct WipedBytes {
  std::vector<std::uint8_t> bytes;
  // Runs on every return path of unseal, a failed tag check included.
  ~WipedBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

// The one size limit of the EVP interface, which counts in int.
constexpr std::size_t largestText = 1u << 30;

}  // namespace

Key::Key(std::span<const std::uint8_t, size> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }
Key::Key(const Key& other) : bytes_(other.bytes_) {}
Key& Key::operator=(const Key& other) {
  bytes_ = other.bytes_;
  return *this;
}
// Copies and assignments each hold their own bytes, and each is wiped here when it goes.
Key::~Key() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::optional<Key> key(std::span<const std::uint8_t> secret) {
  std::array<std::uint8_t, Key::size> derived{};
  std::optional<Key> result;
  // The derived bytes are copied into the Key, then the array is wiped whether or not HKDF
  // succeeded.
  if (Hkdf::sha256(secret, purpose, derived)) result.emplace(std::span<const std::uint8_t, Key::size>(derived));
  OPENSSL_cleanse(derived.data(), derived.size());
  return result;
}

std::optional<std::string> seal(const Key& key, std::string_view account, std::string_view text) {
  if (text.size() > largestText || account.size() > largestText) return std::nullopt;
  if (!unicode::valid(text)) return std::nullopt;
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(bytesOf(text), text.size(), digest.data());

  // For a 5-byte text this is nonceSize + 5 + tagSize bytes: nonce, then cipher text, then tag.
  std::vector<std::uint8_t> sealed(nonceSize + text.size() + tagSize);
  std::copy_n(digest.begin(), nonceSize, sealed.begin());
  CipherContext context = cipherContext();
  if (!context) return std::nullopt;
  int written = 0;
  int finished = 0;
  // The nonce in the buffer's head is the IV; the chain stops at the first failing step, and the
  // output must come to exactly the text's size.
  const bool done = EVP_EncryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.bytes().data(),
                                       sealed.data()) == 1 &&
                    addAssociatedData(context.get(), account, true) &&
                    EVP_EncryptUpdate(context.get(), sealed.data() + nonceSize, &written, bytesOf(text),
                                      static_cast<int>(text.size())) == 1 &&
                    EVP_EncryptFinal_ex(context.get(), sealed.data() + nonceSize + written, &finished) == 1 &&
                    static_cast<std::size_t>(written + finished) == text.size() &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tagSize),
                                        sealed.data() + nonceSize + text.size()) == 1;
  if (!done) return std::nullopt;
  return Crockford::encode(sealed);
}

std::expected<std::string, Failure> unseal(const Key& key, std::string_view account, std::string_view text) {
  std::optional<std::vector<std::uint8_t>> decoded = Crockford::decode(text);
  // At least one cipher byte is required, so the sealed form of an empty text, nonce and tag only,
  // is refused as malformed.
  if (!decoded || decoded->size() < nonceSize + tagSize + 1) return std::unexpected(Failure::malformed);
  const std::vector<std::uint8_t>& sealed = *decoded;
  const std::size_t cipherSize = sealed.size() - nonceSize - tagSize;
  if (cipherSize > largestText || account.size() > largestText) return std::unexpected(Failure::malformed);

  WipedBytes plain;
  plain.bytes.resize(cipherSize);
  CipherContext context = cipherContext();
  // A missing context is reported as locked, as a wrong key, wrong account or altered byte is.
  if (!context) return std::unexpected(Failure::locked);
  std::array<std::uint8_t, tagSize> tag{};
  // The tag is the last tagSize bytes; the nonce is read from the head, as seal wrote it.
  std::copy_n(sealed.end() - tagSize, tagSize, tag.begin());
  int written = 0;
  int finished = 0;
  // The expected tag goes in before the final call, which is where the
  // check happens; on a mismatch the decrypted bytes are wiped unread.
  const bool opened = EVP_DecryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.bytes().data(),
                                         sealed.data()) == 1 &&
                      addAssociatedData(context.get(), account, false) &&
                      EVP_DecryptUpdate(context.get(), plain.bytes.data(), &written, sealed.data() + nonceSize,
                                        static_cast<int>(cipherSize)) == 1 &&
                      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tagSize),
                                          tag.data()) == 1 &&
                      EVP_DecryptFinal_ex(context.get(), plain.bytes.data() + written, &finished) == 1 &&
                      static_cast<std::size_t>(written + finished) == cipherSize;
  if (!opened) return std::unexpected(Failure::locked);

  std::string result(plain.bytes.begin(), plain.bytes.end());
  // Authentic but not UTF-8: the copy is wiped here, `plain` by its destructor.
  if (!unicode::valid(result)) {
    OPENSSL_cleanse(result.data(), result.size());
    return std::unexpected(Failure::notText);
  }
  return result;
}

std::expected<std::string, Failure> open(std::span<const std::uint8_t> secret, std::string_view account,
                                         std::string_view text) {
  // A secret HKDF cannot derive from is reported as locked; the derived Key is wiped when it goes.
  std::optional<Key> derived = key(secret);
  if (!derived) return std::unexpected(Failure::locked);
  return unseal(*derived, account, text);
}

}  // namespace Seal
