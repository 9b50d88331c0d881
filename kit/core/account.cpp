/*
 * Turns a twelve-word phrase into a secp256k1 account key and id, wraps keys as account links and
 * reads them back, signs sign-in challenges, mints fresh phrases, and picks pairs of indices from
 * 0 to 11. A phrase goes through mnemonic_of, which normalises and checks it, then through seed_of
 * (PBKDF2), then through HKDF to a key. id_from derives the id from the compressed public key.
 * account_link_from writes that id beside the key, and account_from_link checks it against the
 * key. All curve work shares the one context from curve(), and secret intermediates sit in holders
 * that cleanse their bytes when they go away.
 */
#include "core/account.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include "core/labels.hpp"
#include "seal/crockford.hpp"
#include "seal/hkdf.hpp"
#include "unicode/unicode.hpp"

namespace account {
namespace {

// One context for the whole program, randomised once against side
// channels; libsecp256k1 allows concurrent use of a context through const
// pointers, and nothing here changes it after creation.
const secp256k1_context* curve() {
  // A function-local static is initialised once, on the first call, and concurrent first calls
  // wait for it, so every caller gets the same context.
  static const secp256k1_context* const made = [] {
    secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    std::array<unsigned char, 32> seed{};
    // Randomising only blinds the computations; a context that could not
    // be randomised still gives the same, correct results.
    if (getentropy(seed.data(), seed.size()) == 0 && secp256k1_context_randomize(context, seed.data()) != 1) {
      seed.fill(0);
    }
    // The seed is cleansed on every path, including when getentropy failed, so it never outlives
    // this block.
    OPENSSL_cleanse(seed.data(), seed.size());
    return context;
  }();
  return made;
}

// A u32string of secret text, wiped when it goes away.
struct WipedScalars {
  std::u32string scalars;
  // Wipes size() scalars of four bytes each; the decoded phrase or link text lives here only for
  // the length of one call.
  ~WipedScalars() { OPENSSL_cleanse(scalars.data(), scalars.size() * sizeof(char32_t)); }

  // Takes the scalars of `text`; false when it is not UTF-8.
  bool decode(std::string_view text) {
    std::optional<std::u32string> decoded = unicode::decode(text);
    if (!decoded) return false;
    scalars = std::move(*decoded);
    return true;
  }
};

// A byte vector of secret material, wiped when it goes away.
struct WipedVector {
  std::vector<std::uint8_t> bytes;
  ~WipedVector() {
    // The guard skips the call for an empty vector, whose data() may be null.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

// Only a to z change; callers pass scalars below 0x80, so the narrowing cast keeps the byte.
char asciiUpper(char32_t scalar) {
  return static_cast<char>(scalar >= 'a' && scalar <= 'z' ? scalar - 'a' + 'A' : scalar);
}

// Appends the Crockford form of secret bytes without leaving a copy behind.
void appendCrockford(SecretText& out, std::span<const std::uint8_t> bytes) {
  std::string encoded = Crockford::encode(bytes);
  out.text() += encoded;
  // The temporary encoding holds key symbols, so it is cleansed after being appended, and only the
  // SecretText keeps them.
  OPENSSL_cleanse(encoded.data(), encoded.size());
}

bool compressedPublicKey(std::span<const std::uint8_t, keySize> key, std::array<std::uint8_t, publicKeySize>& out) {
  secp256k1_pubkey point;
  if (secp256k1_ec_pubkey_create(curve(), &point, key.data()) != 1) return false;
  // length goes in as the buffer size (33) and comes back as the size written; any other result
  // than 33 counts as failure.
  std::size_t length = out.size();
  return secp256k1_ec_pubkey_serialize(curve(), out.data(), &length, &point, SECP256K1_EC_COMPRESSED) == 1 &&
         length == out.size();
}

}  // namespace

std::optional<Phrase> mnemonic_of(std::string_view text) {
  WipedScalars input;
  // Text that is not UTF-8 fails here, before any word is looked at.
  if (!input.decode(text)) return std::nullopt;
  Phrase phrase;
  std::string& joined = phrase.text.text();
  std::size_t wordCount = 0;
  std::size_t wordLength = 0;
  for (char32_t scalar : input.scalars) {
    // White space ends the current word, and runs of it collapse because a new word starts only
    // when wordLength is 0.
    if (unicode::is_white_space(scalar)) {
      wordLength = 0;
      continue;
    }
    // Only ASCII letters are on the list, and none is longer than
    // Wordlist::longest: anything else can be refused at once, which also
    // keeps the phrase within its reserved buffer.
    if (scalar >= 0x80 || wordLength == Wordlist::longest) return std::nullopt;
    if (wordLength == 0) {
      // A thirteenth word is refused at its first letter, so joined never grows past twelve words.
      if (++wordCount > Mnemonic::words) return std::nullopt;
      if (wordCount > 1) joined.push_back(' ');
    }
    // Upper-case ASCII becomes lower-case, while digits and punctuation pass through and fail
    // later at the list lookup. Example: "  Foo\tBAR" gives "foo bar".
    joined.push_back(static_cast<char>(scalar >= 'A' && scalar <= 'Z' ? scalar - 'A' + 'a' : scalar));
    ++wordLength;
  }
  if (wordCount != Mnemonic::words) return std::nullopt;

  // joined now holds exactly twelve words with single spaces between them, so splitting at each
  // space gets them back in order.
  std::string_view rest = joined;
  for (std::size_t at = 0; at < Mnemonic::words; ++at) {
    // find gives npos on the last word; min turns that into the end of the word.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::optional<std::size_t> place = Wordlist::exactPlace(rest.substr(0, end));
    if (!place) return std::nullopt;
    phrase.places[at] = static_cast<std::uint16_t>(*place);
    // Drops the word and its space; on the last word end + 1 would pass the end, so it is clamped
    // to size.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  // List positions alone are not enough: the checksum over all twelve must hold too.
  if (!Mnemonic::checksumHolds(phrase.places)) return std::nullopt;
  return phrase;
}

std::optional<Seed> seed_of(const Phrase& phrase) {
  // BIP-39: the salt is "mnemonic" followed by the (here empty) passphrase.
  static constexpr std::string_view salt = "mnemonic";
  // The optional is built in place, so PBKDF2 writes straight into its storage; it is reset on
  // failure so the caller sees nullopt.
  std::optional<Seed> seed{std::in_place};
  const std::string& text = phrase.text.text();
  // The password is the normalised phrase text, not the caller's input, so differences of case and
  // spacing give the same seed.
  if (PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), seedIterations, EVP_sha512(), static_cast<int>(seed->size()),
                        seed->data()) != 1) {
    seed.reset();
  }
  return seed;
}

std::optional<Key> key_from(std::string_view text) {
  std::optional<Phrase> phrase = mnemonic_of(text);
  if (!phrase) return std::nullopt;
  const std::optional<Seed> seed = seed_of(*phrase);
  if (!seed) return std::nullopt;
  Key key;
  // Expands the 64-byte seed into 32 key bytes under the account label.
  if (!Hkdf::sha256(seed->bytes, Labels::account, key.bytes)) return std::nullopt;
  // A derived value of zero, or one at least the curve order, is no key; it is refused rather than
  // adjusted.
  if (!valid_key(key.bytes)) return std::nullopt;
  return key;
}

bool valid_key(std::span<const std::uint8_t, keySize> key) {
  return secp256k1_ec_seckey_verify(curve(), key.data()) == 1;
}

std::string id_of_public(std::span<const std::uint8_t, publicKeySize> point) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  // Example: the 33-byte point hashes to 32 bytes, and its first 20 bytes (160 bits) encode as 32
  // symbols of 5 bits each, matching idLength.
  SHA256(point.data(), point.size(), digest.data());
  return Crockford::encode(std::span(digest).first<20>());
}

std::optional<std::string> id_from(std::span<const std::uint8_t, keySize> key) {
  std::array<std::uint8_t, publicKeySize> point{};
  // valid_key is checked first, so an out-of-range key never reaches point creation.
  if (!valid_key(key) || !compressedPublicKey(key, point)) return std::nullopt;
  return id_of_public(point);
}

std::optional<SecretText> account_link_from(std::span<const std::uint8_t, keySize> key) {
  const std::optional<std::string> id = id_from(key);
  if (!id) return std::nullopt;
  // The link is the scheme (23 characters), "/", the id (32), "/", and 52 key symbols (256 bits at
  // 5 bits per symbol, rounded up), 109 in all.
  SecretText link(linkLength + 1);
  link.text() += linkScheme;
  link.text() += '/';
  link.text() += *id;
  link.text() += '/';
  appendCrockford(link, key);
  return link;
}

std::optional<SecretText> as_local_scheme(std::string_view text) {
  WipedScalars input;
  if (!input.decode(text)) return std::nullopt;
  // Links are ASCII: upper-casing only ASCII letters keeps letters of other
  // scripts (dotless i, long s) from turning into link symbols.
  SecretText compact(text.size() + 1);
  // White space is dropped wherever it stands, so a link that is broken across lines or spaced out
  // still reads.
  for (char32_t scalar : input.scalars) {
    if (unicode::is_white_space(scalar)) continue;
    if (scalar < 0x80) {
      compact.text().push_back(asciiUpper(scalar));
    } else {
      unicode::append(compact.text(), scalar);
    }
  }
  const std::string_view view = compact.view();
  // Text already under the main scheme is returned as it is; the harness scheme has "-HARNESS"
  // before "://", so neither prefix matches the other.
  if (view.starts_with(linkScheme)) return compact;
  if (!view.starts_with(harnessLinkScheme)) return std::nullopt;
  SecretText local(view.size() + 1);
  local.text() += linkScheme;
  local.text() += view.substr(harnessLinkScheme.size());
  return local;
}

std::optional<Account> account_from_link(std::string_view text) {
  std::optional<SecretText> link = as_local_scheme(text);
  if (!link) return std::nullopt;
  std::string_view rest = link->view();
  // 24 is the scheme's 23 characters plus the "/" that must follow them; shorter text cannot hold
  // that separator.
  if (rest.size() < 24 || !rest.starts_with(linkScheme)) return std::nullopt;
  rest.remove_prefix(linkScheme.size());
  if (!rest.starts_with('/')) return std::nullopt;
  rest.remove_prefix(1);
  const std::size_t slash = rest.find('/');
  // After the scheme the text must split into exactly id "/" key: a missing second slash, an empty
  // key or a third slash fails.
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view id = rest.substr(0, slash);
  const std::string_view keyText = rest.substr(slash + 1);
  if (keyText.empty() || keyText.find('/') != std::string_view::npos) return std::nullopt;

  WipedVector decoded;
  // The key symbols must decode to exactly 32 bytes; decoded is wiped whatever the outcome.
  if (!Crockford::decodeInto(keyText, decoded.bytes) || decoded.bytes.size() != keySize) return std::nullopt;
  Account account;
  std::copy(decoded.bytes.begin(), decoded.bytes.end(), account.key.bytes.begin());
  // The id is derived from the decoded key rather than taken from the link, and an invalid key
  // also yields nullopt here.
  std::optional<std::string> derived = id_from(account.key.bytes);
  // Compared exactly: an id written with aliases (O for 0) is refused.
  if (!derived || *derived != id) return std::nullopt;
  account.id = std::move(*derived);
  return account;
}

std::optional<std::string> sign_challenge(std::span<const std::uint8_t, keySize> key, std::string_view challenge) {
  if (!valid_key(key)) return std::nullopt;
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  // unique_ptr frees the hashing context on every early return.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hashing(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned int digestLength = 0;
  // The digest is SHA-256 over the challenge prefix followed by the challenge bytes, as one stream
  // with no separator between them.
  if (!hashing || EVP_DigestInit_ex(hashing.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(hashing.get(), Labels::challengePrefix.data(), Labels::challengePrefix.size()) != 1 ||
      EVP_DigestUpdate(hashing.get(), challenge.data(), challenge.size()) != 1 ||
      EVP_DigestFinal_ex(hashing.get(), digest.data(), &digestLength) != 1 || digestLength != digest.size()) {
    return std::nullopt;
  }
  // The default nonce function is RFC 6979 with HMAC-SHA256; the library
  // normalises s to the lower half and adjusts the recovery id to match.
  secp256k1_ecdsa_recoverable_signature signature;
  if (secp256k1_ecdsa_sign_recoverable(curve(), &signature, digest.data(), key.data(), nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  // 64 bytes of r and s, then the recovery id in the last byte.
  std::array<unsigned char, 65> compact{};
  int recovery = 0;
  if (secp256k1_ecdsa_recoverable_signature_serialize_compact(curve(), compact.data(), &recovery, &signature) != 1 ||
      recovery < 0 || recovery > 3) {
    return std::nullopt;
  }
  compact[64] = static_cast<unsigned char>(recovery);
  static constexpr std::string_view hex = "0123456789abcdef";
  std::string text;
  text.reserve(signatureLength);
  // Each byte gives two hex digits, high nibble first, so 0xA7 becomes "a7"; 65 bytes give 130
  // characters.
  for (unsigned char byte : compact) {
    text.push_back(hex[byte >> 4]);
    text.push_back(hex[byte & 0x0F]);
  }
  return text;
}

SecretText phrase_of(std::span<const std::uint8_t, 16> entropy) {
  // Twelve list positions from 16 bytes of entropy; they are secret, so they are cleansed once the
  // words have been appended.
  std::array<std::uint16_t, Mnemonic::words> places = Mnemonic::placesOf(entropy);
  SecretText phrase(longestPhrase + 1);
  const std::vector<std::string_view>& words = Wordlist::ordered();
  for (std::size_t at = 0; at < places.size(); ++at) {
    if (at > 0) phrase.text() += ' ';
    phrase.text() += words[places[at]];
  }
  OPENSSL_cleanse(places.data(), sizeof places);
  return phrase;
}

std::optional<SecretText> mint_phrase() {
  SecretBytes<16> entropy;
  // getentropy returns 0 on success; anything else means no phrase is minted.
  if (getentropy(entropy.data(), entropy.size()) != 0) return std::nullopt;
  return phrase_of(entropy.bytes);
}

int rank_of(Pair pair) {
  const auto [a, b] = pair;
  // Rows before row a hold 11 + 10 + … pairs, which is a(23 - a)/2, and b - a - 1 is the place
  // within the row. Example: (1,3) gives 11 + 1 = 12, and (10,11) gives 65 + 0 = 65.
  return a * (23 - a) / 2 + b - a - 1;
}

Pair pair_of_rank(int rank) {
  // Walks rows a = 0 to 10, where row a holds the 11 - a pairs (a, a+1) to (a, 11). Example: rank
  // 12 minus 11 leaves 1 in row 1, giving (1,3).
  for (int a = 0; a < 11; ++a) {
    const int inRow = 11 - a;
    if (rank < inRow) return {a, a + 1 + rank};
    rank -= inRow;
  }
  // Ranks of 66 or more fall through to the last pair.
  return {10, 11};
}

Pair pair_for_draw(std::uint16_t draw, std::optional<Pair> previous) {
  if (previous) {
    const auto [a, b] = *previous;
    // A malformed previous pair is dropped, and the draw is then treated as a first pick.
    if (a < 0 || a >= b || b > 11) previous.reset();
  }
  if (!previous) return pair_of_rank(draw % 66);
  const int skipped = rank_of(*previous);
  // 65 ranks remain once the previous rank is left out, so ranks at or above it shift up by one.
  // Example: previous (2,5) has rank 23; remainder 25 becomes 26, the pair (2,8), while remainder
  // 22 stays (2,4).
  int rank = draw % 65;
  if (rank >= skipped) ++rank;
  return pair_of_rank(rank);
}

std::optional<Pair> two_to_ask(std::optional<Pair> previous) {
  std::array<std::uint8_t, 2> draw{};
  if (getentropy(draw.data(), draw.size()) != 0) return std::nullopt;
  // The first byte is the low byte: bytes 0x34 and 0x12 give the draw 0x1234.
  return pair_for_draw(static_cast<std::uint16_t>(draw[0] | (draw[1] << 8)), previous);
}

}  // namespace account
