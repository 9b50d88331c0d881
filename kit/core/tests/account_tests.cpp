/*
 * Tests the C++ account layer from phrase to signature. Phrases are read strictly, and seeds and
 * the derived key and id are compared with fixed reference values. Key validity is probed at the
 * edges of the curve's group order, and links are built, read and moved between schemes. Challenge
 * signatures are checked by recovering the public point with secp256k1. The pair ranking and the
 * draw that skips a previous pair are checked case by case and over every 16-bit draw. Randomly
 * edited phrases and concurrent signing check that the reader and the shared curve context hold
 * up.
 */
#include "core/account.hpp"

#include <array>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include "abandon_account.hpp"
#include "curve_keys.hpp"
#include "core/labels.hpp"

namespace {

// Lower-case hex, high nibble first, two characters a byte: 0x3A gives "3a".
std::string hexOf(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}

using curve_keys::keyOfHex;
using curve_keys::order;

// Reference values computed independently of this code: the seed with
// PBKDF2-HMAC-SHA512, the key with HKDF-SHA256 under the account label, the
// public key with a general-purpose EC tool.
constexpr std::string_view abandonKey = "0ec883ab28ea87fdfb15bebceab36f03bcfb103ab1c756b6e01a340ee673a1e3";

// Each phrase must read back with its text unchanged, and its seed must equal the 64-byte value
// given as 128 hex digits.
TEST(Account, SeedsMatchThePublishedVectors) {
  struct Case {
    std::string_view phrase;
    std::string_view seed;  // BIP-39 seed with the empty passphrase
  };
  const Case cases[] = {
      {abandon_account::phrase,
       "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3"
       "d8d48b2d2ce9e38e4"},
      {"legal winner thank year wave sausage worth useful legal winner thank yellow",
       "878386efb78845b3355bd15ea4d39ef97d179cb712b77d5c12b6be415fffeffe5f377ba02bf3f8544ab800b955e51fbff09828f682052a2"
       "0faa6addbbddfb096"},
      {"letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
       "77d6be9708c8218738934f84bbbb78a2e048ca007746cb764f0673e4b1812d176bbb173e1a291f31cf633f1d0bad7d3cf071c30e98cd068"
       "8b5bcce65ecaceb36"},
      {"zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
       "b6a6d8921942dd9806607ebc2750416b289adea669198769f2e15ed926c3aa92bf88ece232317b4ea463e84b0fcd3b53577812ee449ccc4"
       "48eb45e6f544e25b6"},
      {"ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
       "e2f88a043776c828063d4c3c97173944d32cf847a925b6e40b0b8bd0b4bead3ba734bdda5250d4698b310a71c9934e1a48e562315ce22bf"
       "85f89459df0e73a6c"},
      {"scheme spot photo card baby mountain device kick cradle pact join borrow",
       "00e1e39a39e23735adab690d0ffbefda6cacc063b4a5fcc605de060bd370adc54c94370d966b9a3fae5ed16bd58a02224cbefca4146a083"
       "951b70be2a2ce3dcc"},
      {"cat swing flag economy stadium episode churn speed tooth ostrich insane luxury",
       "d520c8dd21a94aeaa5266e17e57a7e51859375c0a92af0c52c5c7823d1e899f0753fe371de4a51cfb6f36c400b349483a1a272825f8eaa6"
       "522f671f892d5045a"},
      {"vessel ladder alter error federal sibling chat ability sun glass valve picture",
       "e2d7f9a462875c1325f44f321392edc8eaafebf1547c89d72d10b41b4ee23af3fb0ab010f39f5cbea3b3aa671161b58262b6a508bcbe2d3"
       "4ee272a942534d45f"},
  };
  for (const Case& each : cases) {
    const std::optional<account::Phrase> phrase = account::mnemonic_of(each.phrase);
    ASSERT_TRUE(phrase) << each.phrase;
    EXPECT_EQ(phrase->text.view(), each.phrase);
    const std::optional<account::Seed> seed = account::seed_of(*phrase);
    ASSERT_TRUE(seed);
    EXPECT_EQ(hexOf(seed->bytes), each.seed) << each.phrase;
  }
}

// The abandon phrase must yield the reference key and the shared abandon id, tying key derivation
// and id to values computed elsewhere.
TEST(Account, KeyAndIdAreFixedForAPhrase) {
  const std::optional<account::Key> key = account::key_from(abandon_account::phrase);
  ASSERT_TRUE(key);
  EXPECT_EQ(hexOf(key->bytes), abandonKey);
  EXPECT_EQ(account::id_from(key->bytes), std::string(abandon_account::id));
}

// A server knows only the public key it recovers from a signature; the id it
// gives must be the one the key's owner computes.
TEST(Account, IdOfThePublicKeyIsTheIdOfTheKey) {
  const std::optional<account::Key> key = account::key_from(abandon_account::phrase);
  ASSERT_TRUE(key);
  // The public point is built and serialized here with secp256k1 directly, from outside the
  // account code, as a server would hold it.
  secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  secp256k1_pubkey point;
  ASSERT_EQ(secp256k1_ec_pubkey_create(context, &point, key->bytes.data()), 1);
  std::array<std::uint8_t, account::publicKeySize> compressed{};
  std::size_t length = compressed.size();
  ASSERT_EQ(secp256k1_ec_pubkey_serialize(context, compressed.data(), &length, &point, SECP256K1_EC_COMPRESSED), 1);
  secp256k1_context_destroy(context);
  EXPECT_EQ(account::id_of_public(compressed), std::string(abandon_account::id));
  compressed[0] ^= 0x01;  // the other point of the same x
  // The id must depend on the whole compressed encoding, not on x alone.
  EXPECT_NE(account::id_of_public(compressed), std::string(abandon_account::id));
}

TEST(Account, ReadsPhrasesStrictly) {
  struct Case {
    std::string text;
    bool reads;
  };
  // Accepted: upper or mixed case, and runs of ASCII and Unicode whitespace around and between
  // words. Refused: eleven or thirteen words, twelve list words whose checksum fails, a word not
  // on the list, an accented letter, a comma in place of a space, the empty text and a text that
  // is not UTF-8.
  const Case cases[] = {
      {abandon_account::phrase, true},
      {"ABANDON Abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon ABOUT", true},
      {"\n\t abandon  abandon\tabandon\r\nabandon abandon abandon abandon abandon abandon abandon "
       "abandon\xE2\x80\x83\xC2\xA0"
       "about \n",
       true},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", false},
      {abandon_account::phrase + " about", false},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", false},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abouts", false},
      // A valid phrase whose first word has eight letters; with a letter
      // more, that word is off the list here (the word boxes' fold would
      // cut it back).
      {"abstract abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", true},
      {"abstracts abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", false},
      {"\xC3\xA1"
       "bandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       false},
      {"abandon,abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", false},
      {"", false},
      {"caf\xE9", false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(account::mnemonic_of(each.text).has_value(), each.reads) << each.text;
  }
}

// valid_key must accept exactly 1 to n - 1: zero, n and all-0xFF bytes are refused. The id, link
// and signing functions return nullopt for an invalid key instead of using it.
TEST(Account, KeyValidityFollowsTheGroupOrder) {
  std::array<std::uint8_t, 32> key = keyOfHex(order);
  EXPECT_FALSE(account::valid_key(key));
  key[31] -= 1;  // n - 1
  EXPECT_TRUE(account::valid_key(key));
  EXPECT_FALSE(account::valid_key(std::array<std::uint8_t, 32>{}));
  std::array<std::uint8_t, 32> one{};
  one[31] = 1;
  EXPECT_TRUE(account::valid_key(one));
  std::array<std::uint8_t, 32> top{};
  top.fill(0xFF);
  EXPECT_FALSE(account::valid_key(top));
  EXPECT_EQ(account::id_from(top), std::nullopt);
  EXPECT_EQ(account::account_link_from(top), std::nullopt);
  EXPECT_EQ(account::sign_challenge(top, "x"), std::nullopt);
}

// The first 24 characters of the local link are its fixed head, so substr(24) is the id and key
// part. It is re-headed under the lower-case harness scheme, which as_local_scheme must turn back
// into the local form. An import link is not an account link and gives nullopt.
TEST(Account, LinksCarryIdAndKey) {
  const std::array<std::uint8_t, 32> key = keyOfHex(abandonKey);
  const std::optional<SecretText> link = account::account_link_from(key);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->view(), "BRAMBLECOT://ACCOUNT/V1/" + std::string(abandon_account::id) + "/" +
                              std::string(abandon_account::keyText));
  EXPECT_EQ(link->view().size(), account::linkLength);
  const std::optional<account::Account> read = account::account_from_link(link->view());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, abandon_account::id);
  EXPECT_EQ(read->key.bytes, key);

  std::string local(link->view());
  std::string harness = "bramblecot-harness://account/v1/" + local.substr(24);
  EXPECT_EQ(account::as_local_scheme(harness)->view(), local);
  EXPECT_EQ(account::as_local_scheme("BRAMBLECOT://IMPORT/V2/X"), std::nullopt);
}

// Pairs (a, b) with a < b <= 11 are ranked by a, then b. a = 0 takes ranks 0 to 10, so {1, 2} is
// 11, and the last of the 12 * 11 / 2 = 66 pairs, {10, 11}, is 65. The loop checks that
// pair_of_rank inverts rank_of over all 66.
TEST(Account, PairsFollowTheirRanks) {
  EXPECT_EQ(account::rank_of({0, 1}), 0);
  EXPECT_EQ(account::rank_of({0, 11}), 10);
  EXPECT_EQ(account::rank_of({1, 2}), 11);
  EXPECT_EQ(account::rank_of({10, 11}), 65);
  for (int rank = 0; rank < 66; ++rank) {
    const account::Pair pair = account::pair_of_rank(rank);
    EXPECT_LT(pair.first, pair.second);
    EXPECT_LE(pair.second, 11);
    EXPECT_EQ(account::rank_of(pair), rank);
  }
}

// With no previous pair a draw picks rank draw % 66, so 66 gives {0, 1} again and 65535 gives rank
// 63. Ranks 0 to 29 hold a = 0, 1 and 2, so {3, 7} is rank 33. With that previous pair the draw is
// taken modulo 65, and ranks at or above 33 move up one: 33 gives 34, 64 gives 65 and 65 wraps to
// 0. Reversed, negative, out-of-range or equal pairs do not count and leave draw % 66.
TEST(Account, DrawsSkipThePreviousPair) {
  const int previousRank = account::rank_of({3, 7});
  struct Case {
    std::uint16_t draw;
    std::optional<account::Pair> previous;
    account::Pair pair;
  };
  const Case cases[] = {
      {0, std::nullopt, {0, 1}},
      {65, std::nullopt, {10, 11}},
      {66, std::nullopt, {0, 1}},
      {65535, std::nullopt, account::pair_of_rank(65535 % 66)},
      {static_cast<std::uint16_t>(previousRank - 1), account::Pair{3, 7}, account::pair_of_rank(previousRank - 1)},
      {static_cast<std::uint16_t>(previousRank), account::Pair{3, 7}, account::pair_of_rank(previousRank + 1)},
      {64, account::Pair{3, 7}, {10, 11}},
      {65, account::Pair{3, 7}, {0, 1}},
      {64, account::Pair{10, 11}, {9, 11}},
      {0, account::Pair{0, 1}, {0, 2}},
      // Pairs that do not count as a previous pair.
      {static_cast<std::uint16_t>(previousRank), account::Pair{7, 3}, {3, 7}},
      {static_cast<std::uint16_t>(previousRank), account::Pair{-1, 5}, {3, 7}},
      {static_cast<std::uint16_t>(previousRank), account::Pair{3, 12}, {3, 7}},
      {65, account::Pair{4, 4}, {10, 11}},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(account::pair_for_draw(each.draw, each.previous), each.pair) << each.draw;
  }
  // Over every 16-bit draw, {3, 7} never comes back and each of the other 65 pairs appears.
  std::set<account::Pair> seen;
  for (int draw = 0; draw < 65536; ++draw) {
    const account::Pair pair = account::pair_for_draw(static_cast<std::uint16_t>(draw), account::Pair{3, 7});
    ASSERT_NE(pair, (account::Pair{3, 7}));
    seen.insert(pair);
  }
  EXPECT_EQ(seen.size(), 65u);
}

// The 130 hex characters are 65 bytes: a 64-byte compact signature and the recovery id as byte 64,
// which the parser takes as recid. Recovery over SHA-256 of the prefix label followed by the
// challenge must give the key's own public point.
TEST(Account, SignaturesRecoverTheKeysPublicPoint) {
  const std::array<std::uint8_t, 32> key = keyOfHex(abandonKey);
  const std::optional<std::string> signature = account::sign_challenge(key, "challenge-1");
  ASSERT_TRUE(signature);
  ASSERT_EQ(signature->size(), 130u);

  std::array<unsigned char, 65> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(std::stoi(signature->substr(2 * i, 2), nullptr, 16));
  }
  secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  secp256k1_ecdsa_recoverable_signature parsed;
  ASSERT_EQ(secp256k1_ecdsa_recoverable_signature_parse_compact(context, &parsed, bytes.data(), bytes[64]), 1);
  std::array<unsigned char, 32> digest{};
  std::string prefixed = std::string(Labels::challengePrefix) + "challenge-1";
  SHA256(reinterpret_cast<const unsigned char*>(prefixed.data()), prefixed.size(), digest.data());
  secp256k1_pubkey recovered;
  secp256k1_pubkey expected;
  ASSERT_EQ(secp256k1_ecdsa_recover(context, &recovered, &parsed, digest.data()), 1);
  ASSERT_EQ(secp256k1_ec_pubkey_create(context, &expected, key.data()), 1);
  EXPECT_EQ(secp256k1_ec_pubkey_cmp(context, &recovered, &expected), 0);
  // Without the prefix the same signature belongs to another key.
  SHA256(reinterpret_cast<const unsigned char*>("challenge-1"), 11, digest.data());
  // Recovery may fail outright for another digest, so only a point it does return is compared.
  if (secp256k1_ecdsa_recover(context, &recovered, &parsed, digest.data()) == 1) {
    EXPECT_NE(secp256k1_ec_pubkey_cmp(context, &recovered, &expected), 0);
  }
  secp256k1_context_destroy(context);
}

}  // namespace

namespace {

// A fixed seed keeps failures reproducible. A third of the rounds start from an empty text and the
// rest from the valid phrase, then take one to five random inserts, erases or byte overwrites; the
// pieces include lone bytes that are not UTF-8 on their own.
TEST(Account, RandomPhraseTextsNeverBreakTheReader) {
  std::mt19937 random(17);
  const std::string_view pieces[] = {"abandon",  "about",        "zoo",  "wrong", "abstract", " ", "\t", "\n",
                                     "\xC2\xA0", "\xE2\x80\x83", "\xFF", "\xC3",  "A",        "z", "-"};
  for (int round = 0; round < 5000; ++round) {
    std::string text = round % 3 == 0 ? "" : abandon_account::phrase;
    for (int edit = 0, edits = 1 + static_cast<int>(random() % 5); edit < edits; ++edit) {
      // at may equal the size, so inserts can append, while erase and overwrite are guarded to
      // positions inside the text.
      const std::size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: text.insert(at, pieces[random() % std::size(pieces)]); break;
        case 1:
          if (at < text.size()) text.erase(at, 1 + random() % 8);
          break;
        default:
          if (at < text.size()) text[at] = static_cast<char>(random());
          break;
      }
    }
    const std::optional<account::Phrase> phrase = account::mnemonic_of(text);
    if (!phrase) continue;
    // Whatever was accepted is twelve list words with a holding checksum.
    std::vector<std::string> words;
    std::string_view rest = phrase->text.view();
    // The accepted text is split on single spaces, so any doubled, leading or trailing space in it
    // would add an empty word and fail the count of twelve.
    for (std::size_t at = 0; at <= rest.size();) {
      const std::size_t end = std::min(rest.find(' ', at), rest.size());
      words.emplace_back(rest.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(words.size(), 12u) << text;
    for (std::size_t at = 0; at < words.size(); ++at) {
      // Each word's place in the list must be the place the reader recorded for it.
      ASSERT_EQ(Wordlist::exactPlace(words[at]), phrase->places[at]) << text;
    }
    ASSERT_TRUE(Mnemonic::check(words)) << text;
  }
}

TEST(Account, ConcurrentCallsAgree) {
  // The curve context is shared by every call; threads signing at once
  // must agree with each other.
  const std::array<std::uint8_t, 32> key = keyOfHex(abandonKey);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and all are joined before any slot is read.
  std::array<std::optional<std::string>, 6> signatures;
  std::array<std::optional<std::string>, 6> ids;
  for (std::size_t i = 0; i < signatures.size(); ++i) {
    threads.emplace_back([&, i] {
      signatures[i] = account::sign_challenge(key, "together");
      ids[i] = account::id_from(key);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < signatures.size(); ++i) {
    // Signing one challenge with one key is repeatable, so all six signatures must be identical,
    // not merely valid.
    EXPECT_EQ(signatures[i], signatures[0]);
    EXPECT_EQ(ids[i], std::string(abandon_account::id));
  }
}

}  // namespace
