#pragma once
// The account module of the core library: a twelve-word phrase gives a
// secp256k1 key and its id; keys travel as account links and sign sign-in
// challenges. The C functions of bramblecot_core.h are thin wrappers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/secret.hpp"
#include "core/wordlist.hpp"

namespace account {

inline constexpr std::size_t keySize = 32;
inline constexpr std::size_t idLength = 32;
inline constexpr std::size_t seedSize = 64;
inline constexpr std::size_t signatureLength = 130;
inline constexpr std::string_view linkScheme = "BRAMBLECOT://ACCOUNT/V1";
inline constexpr std::string_view harnessLinkScheme = "BRAMBLECOT-HARNESS://ACCOUNT/V1";
// Scheme, "/", id, "/", 52 symbols of key.
inline constexpr std::size_t linkLength = 109;
// Twelve words of at most 8 letters and eleven spaces.
inline constexpr std::size_t longestPhrase = 107;
// BIP-39 seed function: PBKDF2-HMAC-SHA512, 2048 iterations.
inline constexpr int seedIterations = 2048;

using Key = SecretBytes<keySize>;
using Seed = SecretBytes<seedSize>;

// A phrase read as twelve list words: the words joined by single spaces,
// and their list positions.
struct Phrase {
  SecretText text{longestPhrase + 1};
  std::array<std::uint16_t, Mnemonic::words> places{};
  Phrase() = default;
  Phrase(const Phrase&) = default;
  Phrase(Phrase&&) = default;
  ~Phrase() { OPENSSL_cleanse(places.data(), sizeof places); }
};

struct Account {
  std::string id;
  Key key;
};

// Splits at runs of Unicode white space, lower-cases ASCII letters, and
// needs exactly twelve words, each on the list as written, with a holding
// checksum. nullopt otherwise (and for text that is not UTF-8).
std::optional<Phrase> mnemonic_of(std::string_view text);

// The BIP-39 seed of a phrase with the empty passphrase; nullopt only when
// the library fails.
std::optional<Seed> seed_of(const Phrase& phrase);

// The account key of a phrase: HKDF-SHA256 of its seed under the account
// label; nullopt when the phrase does not read or the value is no key.
std::optional<Key> key_from(std::string_view phrase);

// True when the 32 bytes, big-endian, lie in 1 to n - 1.
bool valid_key(std::span<const std::uint8_t, keySize> key);

// Size of a compressed secp256k1 public key (SEC 1).
inline constexpr std::size_t publicKeySize = 33;

// The 32-character id of a compressed public key: Crockford base32 of the
// first 20 bytes of its SHA-256. Whoever knows only the public key (a
// server that recovered it from a signature) gets the same id.
std::string id_of_public(std::span<const std::uint8_t, publicKeySize> point);

// The 32-character id of a valid key; nullopt for an invalid key.
std::optional<std::string> id_from(std::span<const std::uint8_t, keySize> key);

// The 109-character link of a valid key; nullopt for an invalid key.
std::optional<SecretText> account_link_from(std::span<const std::uint8_t, keySize> key);

// Removes white space, upper-cases, and turns the harness scheme into the
// main one; nullopt when neither scheme starts the text or it is not UTF-8.
std::optional<SecretText> as_local_scheme(std::string_view link);

// The id and key of a link under the main scheme whose id belongs to its
// key; nullopt otherwise.
std::optional<Account> account_from_link(std::string_view link);

// 130 lower-case hex digits: r, low s and the recovery id of a
// deterministic (RFC 6979) ECDSA signature over SHA-256 of the challenge
// prefix and the challenge. nullopt for an invalid key.
std::optional<std::string> sign_challenge(std::span<const std::uint8_t, keySize> key, std::string_view challenge);

// Twelve words of fresh entropy; nullopt when the entropy source fails.
std::optional<SecretText> mint_phrase();

// The phrase of 16 bytes of entropy.
SecretText phrase_of(std::span<const std::uint8_t, 16> entropy);

using Pair = std::pair<int, int>;

// Rank of a pair a < b <= 11 in lexicographic order: (0,1) is 0, (10,11) 65.
int rank_of(Pair pair);
// The pair of a rank 0 to 65.
Pair pair_of_rank(int rank);
// The pair a 16-bit draw picks: r mod 66 without a previous pair; with
// one, r mod 65 skipping the previous pair's rank. A previous pair counts
// only when 0 <= a < b <= 11.
Pair pair_for_draw(std::uint16_t draw, std::optional<Pair> previous);
// pair_for_draw of two bytes of fresh entropy (first byte low); nullopt
// when the entropy source fails.
std::optional<Pair> two_to_ask(std::optional<Pair> previous);

}  // namespace account
