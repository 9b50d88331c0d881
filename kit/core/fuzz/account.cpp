// The core library's account functions take phrases typed by people, links
// pasted from anywhere and challenges sent by the control plane, all
// through its C interface. Each input goes to all three. What one of them
// reads travels as a link and reads back to the same account; a signature
// recovers the signer's public point; a failure writes nothing.

#include <openssl/sha.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bramblecot_core.h"
#include "core/labels.hpp"
#include "fuzz/check.hpp"
#include "unicode/unicode.hpp"

namespace {

// Signs every challenge: the account of the phrase "abandon ... about".
const std::array<std::uint8_t, 32>& signer() {
  // Derived once, on first use, through the same C call the fuzzer tests; if even this fixed
  // phrase fails to read, fuzz::broken reports it with the phrase, so every later signature check
  // rests on a key from a successful call.
  static const std::array<std::uint8_t, 32> key = [] {
    std::array<char, 32> id;
    std::array<std::uint8_t, 32> bytes{};
    const char* phrase =
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    if (bramblecot_account(phrase, id.data(), bytes.data()) != 0) fuzz::broken("the signer's phrase reads", phrase);
    return bytes;
  }();
  return key;
}

// The 32 symbols an id may use; travels() checks each of the 32 id characters against them.
constexpr std::string_view idSymbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Sentinel written into every output buffer before a call, so any byte a refused call writes shows
// up as a change.
constexpr char untouched = '\x5a';

// Output slots of one account call, both prefilled with the sentinel; untouchedAll() is true only
// while no byte of either has changed.
struct Account {
  std::array<char, 32> id;
  std::array<std::uint8_t, 32> key;
  Account() {
    id.fill(untouched);
    key.fill(static_cast<std::uint8_t>(untouched));
  }
  bool untouchedAll() const {
    return std::all_of(id.begin(), id.end(), [](char c) { return c == untouched; }) &&
           std::all_of(key.begin(), key.end(),
                       [](std::uint8_t b) { return b == static_cast<std::uint8_t>(untouched); });
  }
};

// A found account must travel as its link and come back whole.
void travels(const Account& found, std::string_view input) {
  fuzz::require(
      std::all_of(found.id.begin(), found.id.end(), [](char c) { return idSymbols.find(c) != std::string_view::npos; }),
      "an id is Crockford symbols", input);
  std::array<char, 256> link;
  auto length = bramblecot_account_link(found.key.data(), link.data(), link.size());
  fuzz::require(length == 109, "an account's key writes as a link", input);
  // The returned length bounds the link, not a terminator; the std::string gives the reader the
  // NUL it stops at.
  std::string text(link.data(), static_cast<std::size_t>(length));
  // A fresh sentinel-filled Account, so equality below can only come from what the reader wrote.
  Account back;
  fuzz::require(bramblecot_account_from_link(text.c_str(), back.id.data(), back.key.data()) == 0,
                "an account's link reads", input);
  fuzz::require(back.id == found.id && back.key == found.key, "an account's link reads back to it", input);
}

// Signs with the fixed signer key. A challenge that is not UTF-8 must come back -2 with the buffer
// untouched. Any other must give 130 lower-case hex characters, that is 65 bytes: a 64-byte
// compact signature, then a recovery id.
void signs(const std::string& challenge, bool utf8, std::string_view input) {
  std::array<char, 256> out;
  out.fill(untouched);
  auto length = bramblecot_sign_challenge(signer().data(), challenge.c_str(), out.data(), out.size());
  if (!utf8) {
    fuzz::require(length == -2, "a challenge that is not UTF-8 is refused", input);
    fuzz::require(std::all_of(out.begin(), out.end(), [](char c) { return c == untouched; }),
                  "a refused challenge writes nothing", input);
    return;
  }
  fuzz::require(length == 130, "a challenge is signed", input);

  std::array<unsigned char, 65> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto digit = [&](char c) -> int {
      auto at = std::string_view("0123456789abcdef").find(c);
      fuzz::require(at != std::string_view::npos, "a signature is lower-case hex", input);
      return static_cast<int>(at);
    };
    // Two hex digits per byte, high digit first: "a3" gives 10 * 16 + 3 = 163.
    bytes[i] = static_cast<unsigned char>(digit(out[2 * i]) * 16 + digit(out[2 * i + 1]));
  }
  // Created on the first run and reused by every later one.
  static secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  secp256k1_ecdsa_recoverable_signature parsed;
  // The recovery id byte is checked to be below 4 before it is handed to the parser as recid.
  fuzz::require(bytes[64] < 4 &&
                    secp256k1_ecdsa_recoverable_signature_parse_compact(context, &parsed, bytes.data(), bytes[64]) == 1,
                "a signature parses", input);
  // The digest is rebuilt apart from the library: SHA-256 over the prefix label followed by the
  // challenge, so a match also proves the signer hashed that same prefix.
  std::string prefixed = std::string(Labels::challengePrefix) + challenge;
  std::array<unsigned char, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(prefixed.data()), prefixed.size(), digest.data());
  secp256k1_pubkey recovered;
  secp256k1_pubkey expected;
  fuzz::require(secp256k1_ecdsa_recover(context, &recovered, &parsed, digest.data()) == 1 &&
                    secp256k1_ec_pubkey_create(context, &expected, signer().data()) == 1 &&
                    secp256k1_ec_pubkey_cmp(context, &recovered, &expected) == 0,
                "a signature recovers the signer", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The C interface reads up to the first NUL.
  std::string text(input.substr(0, input.find('\0')));
  // Computed once; it fixes the status expected of the phrase, link and signing calls alike.
  bool utf8 = unicode::valid(text);

  Account fromPhrase;
  int32_t phrase = bramblecot_account(text.c_str(), fromPhrase.id.data(), fromPhrase.key.data());
  fuzz::require(phrase == 0 || phrase == 1 || phrase == 2, "a phrase gives 0, 1 or 2", input);
  // Status 2 must occur exactly for text that is not UTF-8, so a status of 1 can only come from
  // well-formed text.
  fuzz::require((phrase == 2) == !utf8, "a phrase is refused as not UTF-8 exactly when it is not", input);
  if (phrase == 0) travels(fromPhrase, input);
  else fuzz::require(fromPhrase.untouchedAll(), "a refused phrase writes nothing", input);

  Account fromLink;
  // The same text is also tried as a link, under the same status and no-write rules.
  int32_t link = bramblecot_account_from_link(text.c_str(), fromLink.id.data(), fromLink.key.data());
  fuzz::require(link == 0 || link == 1 || link == 2, "a link gives 0, 1 or 2", input);
  fuzz::require((link == 2) == !utf8, "a link is refused as not UTF-8 exactly when it is not", input);
  if (link == 0) travels(fromLink, input);
  else fuzz::require(fromLink.untouchedAll(), "a refused link writes nothing", input);

  signs(text, utf8, input);
  return 0;
}
