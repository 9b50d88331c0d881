/*
 * Checks Seal end to end: the HKDF key against a reference value, a nonce that depends only on the
 * text, deterministic sealing and its length, round trips, and the Failure for each kind of bad
 * input. sealRaw builds the nonce || ciphertext || tag layout with OpenSSL, so tests can open
 * texts that Seal::seal refuses to make.
 */
#include "seal/seal.hpp"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "core/labels.hpp"
#include "samples.hpp"
#include "seal/crockford.hpp"

namespace {

using seal_samples::bytesOf;

const std::vector<std::uint8_t> accountKey = bytesOf("an account key of thirty-two by");
using seal_samples::account;

Seal::Key keyOf(std::string_view secret) { return *Seal::key(bytesOf(secret)); }

// Seals arbitrary bytes under an arbitrary nonce, the way the cipher does,
// to build sealed texts that Seal::seal itself would refuse to make.
std::string sealRaw(const Seal::Key& key, std::string_view account, std::string_view plain,
                    std::array<std::uint8_t, 12> nonce = {}) {
  // The 12 nonce bytes come first, followed by room for the ciphertext and the 16-byte tag.
  std::vector<std::uint8_t> out(nonce.begin(), nonce.end());
  out.resize(12 + plain.size() + 16);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int written = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.bytes().data(), nonce.data()), 1);
  // With a null output buffer, this update feeds the account as associated data only.
  EXPECT_EQ(EVP_EncryptUpdate(context.get(), nullptr, &written, reinterpret_cast<const unsigned char*>(account.data()),
                              static_cast<int>(account.size())),
            1);
  // Empty plain text skips the update and yields the 28-byte text that unseal rejects as
  // malformed.
  if (!plain.empty()) {
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out.data() + 12, &written,
                                reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())),
              1);
  }
  // Final writes no bytes for this cipher but completes the tag, which GET_TAG then places right
  // after the ciphertext.
  EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out.data() + 12 + plain.size(), &written), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, 16, out.data() + 12 + plain.size()), 1);
  return Crockford::encode(out);
}

TEST(Seal, PurposeIsTheFixedLabel) {
  EXPECT_EQ(Seal::purpose, Labels::sealPurpose);
  EXPECT_EQ(Seal::purpose.size(), 23u);
}

TEST(Seal, KeyIsHkdfSha256OfTheSecret) {
  // Reference value computed independently: HKDF-SHA256(ikm, salt = "",
  // info = "bramblecot-import-seal1"), 32 bytes.
  const std::array<std::uint8_t, 32> expected = {0xa9, 0x7e, 0xa6, 0x40, 0xf3, 0x20, 0xbc, 0x06, 0xe0, 0x1d, 0x02,
                                                 0x07, 0x02, 0xaf, 0xc5, 0x1e, 0x30, 0xe2, 0x89, 0xb3, 0xb8, 0xa0,
                                                 0xb8, 0x46, 0xf1, 0x11, 0xef, 0xe7, 0x59, 0xec, 0x88, 0xbb};
  EXPECT_TRUE(std::ranges::equal(keyOf("secret").bytes(), expected));
  EXPECT_FALSE(std::ranges::equal(keyOf("secreu").bytes(), expected));
  // An empty secret still derives a key.
  EXPECT_TRUE(Seal::key({}));
}

TEST(Seal, SealedTextStartsWithTheNonceOfTheText) {
  // The nonce is the head of SHA-256("hello"), whatever the key and account.
  for (std::string_view secret : {"one", "two"}) {
    for (std::string_view id : {std::string_view(account), std::string_view("")}) {
      const std::optional<std::string> sealed = Seal::seal(keyOf(secret), id, "hello");
      ASSERT_TRUE(sealed);
      // 19 symbols carry 95 bits, all inside the 96-bit nonce, so this prefix is independent of
      // key and account; a 20th symbol would mix in ciphertext bits.
      EXPECT_TRUE(sealed->starts_with("5KS4VEJZP2HGW9Q87CN")) << *sealed;
    }
  }
}

TEST(Seal, SealingIsDeterministicAndSized) {
  const Seal::Key key = *Seal::key(accountKey);
  for (std::string_view text : {"a", "hello", "[Interface]\nPrivateKey = x\n", "h\xC3\xA9llo \xF0\x9F\x94\x92"}) {
    const std::optional<std::string> first = Seal::seal(key, account, text);
    ASSERT_TRUE(first);
    EXPECT_EQ(Seal::seal(key, account, text), first);
    // Nonce and tag add 28 bytes before padding to whole symbols: hello becomes 33 bytes, 264 bits
    // and 53 symbols.
    EXPECT_EQ(first->size(), (8 * (text.size() + 28) + 4) / 5) << text;
    EXPECT_EQ(Seal::unseal(key, account, *first), std::string(text));
    EXPECT_EQ(Seal::open(accountKey, account, *first), std::string(text));
  }
}

TEST(Seal, RefusesTextThatIsNotUtf8) {
  const Seal::Key key = *Seal::key(accountKey);
  EXPECT_EQ(Seal::seal(key, account, "caf\xE9"), std::nullopt);
}

TEST(Seal, WrongKeyWrongAccountOrAlteredTextIsLocked) {
  const Seal::Key key = *Seal::key(accountKey);
  const std::string sealed = *Seal::seal(key, account, "[Interface]\nAddress = 10.0.0.2/32\n");
  std::string altered = sealed;
  // Symbol 30 covers bits 150 to 154, inside the ciphertext after the 96 nonce bits.
  altered[30] = altered[30] == '0' ? '1' : '0';
  std::string alteredTag = sealed;
  // The 34 plain bytes seal to 62 bytes, which is 496 bits in 100 symbols. The last symbol holds
  // one real bit and four dropped padding bits, while the third from last (bits 485 to 489) lies
  // wholly in the tag.
  alteredTag[sealed.size() - 3] = alteredTag[sealed.size() - 3] == 'Z' ? 'Y' : 'Z';
  std::string otherAccount = account;
  otherAccount[0] = '8';
  struct Case {
    const char* name;
    std::expected<std::string, Seal::Failure> result;
  };
  // Cutting 8 symbols leaves 92 symbols, 57 bytes, which is still at least 29, so the tag check
  // refuses the text rather than the length check.
  const Case cases[] = {
      {"key from another secret", Seal::open(bytesOf("another secret"), account, sealed)},
      {"another account", Seal::unseal(key, otherAccount, sealed)},
      {"no account", Seal::unseal(key, "", sealed)},
      {"altered ciphertext", Seal::unseal(key, account, altered)},
      {"altered tag", Seal::unseal(key, account, alteredTag)},
      {"cut short", Seal::unseal(key, account, sealed.substr(0, sealed.size() - 8))},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(each.result, std::unexpected(Seal::Failure::locked)) << each.name;
  }
}

TEST(Seal, ShortOrUndecodableTextIsMalformed) {
  const Seal::Key key = *Seal::key(accountKey);
  const std::string emptySealing = sealRaw(key, account, "");
  ASSERT_EQ(Crockford::decode(emptySealing)->size(), 28u);
  const std::string oneByte = sealRaw(key, account, "x");
  ASSERT_EQ(Seal::unseal(key, account, oneByte), std::string("x"));
  // The 29-byte text has 47 symbols; dropping two leaves 45 symbols, 225 bits and 28 bytes.
  // Hyphen, U and space are not skipped.
  for (std::string_view text :
       {std::string_view(emptySealing), std::string_view(""), std::string_view("00"),
        std::string_view(oneByte).substr(0, oneByte.size() - 2), std::string_view("5KS4VEJZP2HGW9Q87CN-U"),
        std::string_view("5KS4VEJZP2HGW9Q87CN 0123456789ABCDEFGHJKMNPQRSTVWXYZ")}) {
    EXPECT_EQ(Seal::unseal(key, account, text), std::unexpected(Seal::Failure::malformed)) << text;
  }
}

TEST(Seal, OpenedBytesThatAreNotUtf8AreNotText) {
  const Seal::Key key = *Seal::key(accountKey);
  for (std::string_view bytes : {"\xFF", "caf\xE9", "\xED\xA0\x80", "\xC0\xAF"}) {
    // The tag verifies here, so only the UTF-8 check fails.
    EXPECT_EQ(Seal::unseal(key, account, sealRaw(key, account, bytes)), std::unexpected(Seal::Failure::notText));
  }
}

TEST(Seal, LowerCaseSealedTextOpens) {
  const Seal::Key key = *Seal::key(accountKey);
  std::string sealed = *Seal::seal(key, account, "hello");
  for (char& character : sealed) character = static_cast<char>(std::tolower(character));
  // Decoding accepts lower-case symbols, so changing the case does not alter the bytes the tag
  // covers.
  EXPECT_EQ(Seal::unseal(key, account, sealed), std::string("hello"));
}

// Random UTF-8 text: ASCII, two-, three- and four-byte scalars.
std::string randomText(std::mt19937& random) {
  std::string text;
  // Zero scalars is possible, so some rounds seal the empty text.
  const std::size_t scalars = random() % 200;
  for (std::size_t i = 0; i < scalars; ++i) {
    char32_t scalar = 0;
    switch (random() % 4) {
      case 0: scalar = 0x20 + random() % 0x5F; break;
      case 1: scalar = 0x80 + random() % 0x780; break;
      case 2: scalar = 0x800 + random() % 0xD000; break;  // stays below the surrogates
      default: scalar = 0x10000 + random() % 0x100000; break;
    }
    // Standard UTF-8: the lead byte carries the length marker and the top bits, and each
    // continuation byte carries six more bits.
    if (scalar < 0x80) {
      text.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
      text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
      text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
      text.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
  }
  return text;
}

TEST(Seal, RandomTextsRoundTrip) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> secret(32);
    for (std::uint8_t& byte : secret) byte = static_cast<std::uint8_t>(random());
    const std::string text = randomText(random);
    const std::optional<std::string> sealed = Seal::seal(*Seal::key(secret), account, text);
    ASSERT_TRUE(sealed);
    if (text.empty()) {
      // Deterministic and well-formed, but too short to open.
      EXPECT_EQ(Seal::open(secret, account, *sealed), std::unexpected(Seal::Failure::malformed));
      continue;
    }
    ASSERT_EQ(Seal::open(secret, account, *sealed), text) << round;
  }
}

}  // namespace
