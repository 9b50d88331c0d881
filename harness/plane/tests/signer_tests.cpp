/*
 * Tests that plane::signerOf recovers the account id from a signature that the core account
 * library made over a challenge. It also checks that signerOf refuses a different challenge, every
 * one-bit change to the signature, and malformed signature text. signedBy derives the key from the
 * phrase and signs, and flipped damages a single hex digit. The signature text is 130 lowercase
 * hex digits: 128 for r and s, then two for the recovery id.
 */
#include "signer.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/account.hpp"

namespace {

const std::string phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

struct Signed {
  std::string id;
  std::string signature;
};

// Returns the account id and signature for the words' key; a failing .value() throws, which fails
// the test that called it.
Signed signedBy(std::string_view words, std::string_view challenge) {
  const auto key = account::key_from(words);
  EXPECT_TRUE(key);
  return {account::id_from(key->bytes).value(), account::sign_challenge(key->bytes, challenge).value()};
}

char flipped(char digit, int bit) {
  static constexpr std::string_view digits = "0123456789abcdef";
  // Finds the digit's value and XORs in one bit, so bits 0 to 3 always land on another hex digit:
  // 'a' (10) with bit 0 gives 'b' (11), and '7' with bit 3 gives 'f' (15).
  return digits[digits.find(digit) ^ (1u << bit)];
}

TEST(Signer, ACoreLibrarySignatureGivesItsAccountId) {
  // The empty challenge and the non-ASCII one check that the challenge text itself, whatever it
  // holds, is what the signature binds.
  for (std::string_view challenge : {"c0ffee", "", "a challenge with spaces and ünïcode"}) {
    const Signed made = signedBy(phrase, challenge);
    EXPECT_EQ(plane::signerOf(challenge, made.signature), made.id) << challenge;
  }
}

TEST(Signer, TheSignatureOfAnotherChallengeNeverGivesTheAccount) {
  const Signed made = signedBy(phrase, "first");
  EXPECT_NE(plane::signerOf("second", made.signature), made.id);
}

// Every single-bit change of r, s or the recovery id either recovers no key
// or recovers another key, whose id is another account's.
TEST(Signer, NoDamagedSignatureSignsInAsTheOriginal) {
  const Signed made = signedBy(phrase, "damage");
  for (std::size_t at = 0; at < made.signature.size(); ++at) {
    // Four bits per hex digit, over every digit, covers each bit of r, s and the recovery id.
    for (int bit = 0; bit < 4; ++bit) {
      std::string damaged = made.signature;
      damaged[at] = flipped(damaged[at], bit);
      EXPECT_NE(plane::signerOf("damage", damaged), made.id) << "digit " << at << " bit " << bit;
    }
  }
  // Replaces only the last two digits; the one that equals the real recovery id is skipped, since
  // it is the valid signature itself.
  for (std::string_view recovery : {"00", "01", "02", "03"}) {
    std::string other = made.signature.substr(0, 128) + std::string(recovery);
    if (other == made.signature) continue;
    EXPECT_NE(plane::signerOf("damage", other), made.id) << recovery;
  }
}

TEST(Signer, RefusesMalformedSignatureText) {
  const std::string good = signedBy(phrase, "form").signature;
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string text;
    const char* what;
  } cases[] = {
      {"", "empty"},
      {good.substr(0, 128), "no recovery id"},
      {good + "00", "too long"},
      {upper, "upper-case hex"},
      {good.substr(0, 128) + "04", "recovery id out of range"},
      {good.substr(0, 128) + "ff", "recovery id far out of range"},
      {"zz" + good.substr(2), "not hex"},
      {std::string(130, '0'), "r and s zero"},
      {std::string(64, 'f') + good.substr(64), "r beyond the group order"},
  };
  // Each case must give no signer at all, not just a different account id.
  for (const auto& each : cases) {
    EXPECT_EQ(plane::signerOf("form", each.text), std::nullopt) << each.what;
  }
}

}  // namespace
