// A config's identity line, the carried text, derived ids, scanned configs,
// share links and the account link.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "account/ident.hpp"
#include "config/text_lines.hpp"
#include "seal/crockford.hpp"
#include "seal/import_link.hpp"
#include "seal/seal.hpp"

namespace {

// Keys made for these tests with the openssl tool: an X25519 private key,
// its public key, and another party's public key.
constexpr const char* privateKey = "6He5UIq0zp2539D+LVQ7Al1v538VLob4oPG9IBKyBhL=";
// Each key is one base64 token so the tests can splice it into config text; a config with
// `otherPeerKey` as its peer must derive another id.
constexpr const char* peerKey = "F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY=";
constexpr const char* otherPeerKey = "VIL4AOwgGWo6gQ12PIE3+YqDdIFK1WXfnLj7ZpxCRCY=";
// `(printf 'bramblecot-config-id'; cat public.raw peer.raw) | openssl dgst -sha256`,
// where public.raw comes from `openssl pkey -pubout` of the private key.
constexpr const char* pinnedDigest = "4d2ed42f49e89ab5e77920b7da11d18c28ce8ef58b2d5b3f6b08fcf629d9704d";

// Reads the first 32 hex digits of the digest two at a time (i = 0, 2, … 30) into 16 bytes and
// Crockford-encodes them, so the expected id comes from the first half of the digest only.
std::string pinnedId() {
  std::vector<std::uint8_t> bytes;
  const std::string hex = pinnedDigest;
  for (std::size_t i = 0; i < 32; i += 2) bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return Crockford::encode(bytes);
}

// A minimal config with one interface and one peer; cases change only the peer key, so any change
// in the derived id comes from it.
std::string config(const std::string& peer = peerKey) {
  return std::string("[Interface]\nPrivateKey = ") + privateKey +
         "\nAddress = 10.0.0.2/32\n\n[Peer]\nPublicKey = " + peer + "\nAllowedIPs = 0.0.0.0/0\n";
}

// CR, LF, VT, FF and the UTF-8 NEL, line separator and paragraph separator each end a line on
// their own, so CR LF leaves an empty line between its halves, a final break leaves a final empty
// line, and empty text is one empty line.
TEST(IdentLines, EveryBreakEndsALineOnItsOwn) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", {"a", "", "b"}},
      {"a\vb\fc\rd\ne", {"a", "b", "c", "d", "e"}},
      {"a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       {"a", "b", "c", "d"}},
      {"a\n", {"a", ""}},
      {"", {""}},
      // A stray continuation byte is no break.
      {"a\x85"
       "b",
       {"a\x85"
        "b"}},
  };
  for (const auto& c : cases) {
    const auto got = Ident::lines(c.text);
    // The lines are copied into strings to compare; streaming the text names the failing case.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines) << c.text;
  }
}

// Spacing around `#`, `Id` and `=` varies and the key's case does not matter; an empty value is
// passed over for a later line, and `Idx`, a line without `=`, or an uncommented `Id` never count.
TEST(IdentRead, TheFirstNonEmptyIdentityLineInAnySection) {
  const struct {
    const char* text;
    std::optional<std::string> id;
  } cases[] = {
      {"[Interface]\n#id=X\n", "X"},
      {"[Interface]\n# Id =\n# ID = Y\n", "Y"},
      {"[Peer]\n  #\tId = Z \n", "Z"},
      {"[Interface]\n# Idx = Q\n# Id Q\nId = Q\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Ident::read(c.text), c.id) << c.text;
}

// Every old id line goes, even one before the header, and the output is rebuilt with one LF per
// line: CR LF, read as two breaks, gives the lines "[Interface]", "", "PrivateKey = k", "", "",
// hence the want shown. A missing header, a blank id or an id holding any break leave the text
// exactly as given, without a final LF added.
TEST(IdentWritten, PlacesOneLineAfterTheHeaderAndItsDataComments) {
  const struct {
    const char* name;
    std::string text;
    std::string id;
    std::string want;
  } cases[] = {
      {"two old lines, one before the header", "# Id = old\n[Interface]\n# Id = older\nPrivateKey = k\n", "NEW",
       "[Interface]\n# Id = NEW\nPrivateKey = k\n\n"},
      {"after a name line", "[Interface]\n# Name = home\nAddress = 10.0.0.2/32", "NEW",
       "[Interface]\n# Name = home\n# Id = NEW\nAddress = 10.0.0.2/32\n"},
      {"header spelt with spaces", "[ Interface ]\nPrivateKey = k", "NEW",
       "[ Interface ]\n# Id = NEW\nPrivateKey = k\n"},
      {"CR LF", "[Interface]\r\nPrivateKey = k\r\n", "NEW", "[Interface]\n# Id = NEW\n\nPrivateKey = k\n\n\n"},
      {"line separator", "[Interface]\xE2\x80\xA8PrivateKey = k", "NEW", "[Interface]\n# Id = NEW\nPrivateKey = k\n"},
      {"header last", "[Peer]\nA = b\n[Interface]", "NEW", "[Peer]\nA = b\n[Interface]\n# Id = NEW\n"},
      {"value trimmed fully", "[Interface]\nA = b", " \tNEW\n", "[Interface]\n# Id = NEW\nA = b\n"},
      {"no interface", "[Peer]\n# Id = old\n", "NEW", "[Peer]\n# Id = old\n"},
      {"blank id", "[Interface]\n# Id = old\n", " \t\n", "[Interface]\n# Id = old\n"},
      {"id holding a break", "[Interface]\nA = b", "AB\nCD", "[Interface]\nA = b"},
      {"id holding a line separator", "[Interface]\nA = b",
       "AB\xE2\x80\xA8"
       "CD",
       "[Interface]\nA = b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ident::written(c.text, c.id), c.want) << c.name;
}

// The name line goes after the header and any id line, replacing an old one even when written as
// `#name=`.
TEST(IdentNamed, WritesTheNameLineTheSameWay) {
  EXPECT_EQ(Ident::named("[Peer]\nA = b\n[Interface]", "home"), "[Peer]\nA = b\n[Interface]\n# Name = home\n");
  EXPECT_EQ(Ident::named("[Interface]\n# Id = X\n#name=old\nA = b", "home"),
            "[Interface]\n# Id = X\n# Name = home\nA = b\n");
  // A user's name with a break in it would become a config line of its own.
  EXPECT_EQ(Ident::named("[Interface]\nA = b", "home\nPostUp = rm -rf ~"), "[Interface]\nA = b");
  // The UTF-8 NEL counts as a break here too, so this name is refused as well.
  EXPECT_EQ(Ident::named("[Interface]\nA = b", "home\xC2\x85x"), "[Interface]\nA = b");
}

// Kept: headers, keys with indents and trailing comments cut, and data comments such as Name,
// AutoOn and ExceptOn anywhere, trimmed. Hook keys go in any case, but `PostUpx` stays. Only one
// free comment survives in the whole text, the first non-blank one inside a peer; blank lines go,
// and one blank line is put before each header that has output above it.
TEST(IdentCarried, KeepsWhatTravelsAndNothingElse) {
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"hooks, indents, trailing comments and blank lines",
       "[Interface]\n# Name = home\n# a note\nPrivateKey = k\n    Address = 10.0.0.2/32 # office\nPostUp = iptables "
       "-A\n\n"
       "[Peer]\n# first peer note\n# second note\nPublicKey = p\n",
       "[Interface]\n# Name = home\nPrivateKey = k\nAddress = 10.0.0.2/32\n\n[Peer]\n# first peer note\nPublicKey = "
       "p\n"},
      {"hook keys in any case", "[Interface]\n postdown = x\nPreUp=y\nPREDOWN = z\nPostUpx = w\n",
       "[Interface]\nPostUpx = w\n"},
      {"data comments outside peers, trimmed fully", "  # AutoOn = yes  \n[Interface]\n\t# ExceptOn = cafe\r\n",
       "# AutoOn = yes\n\n[Interface]\n# ExceptOn = cafe\n"},
      {"the first free comment across all peers", "[Peer]\nPublicKey = a\n[Peer]\n# two\n# three\n[Peer]\n# four\n",
       "[Peer]\nPublicKey = a\n\n[Peer]\n# two\n\n[Peer]\n"},
      {"a bare # takes no slot", "[Peer]\n#\n#   \n# real\n", "[Peer]\n# real\n"},
      {"free comments before any peer are dropped", "# top\n[Interface]\n# mine\n[Peer]\n# theirs\n",
       "[Interface]\n\n[Peer]\n# theirs\n"},
      {"CR LF", "[Interface]\r\nA = b\r\n", "[Interface]\nA = b\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ident::carried(c.text), c.want) << c.name;
}

// Unlike `carried`, only hook lines go and the rest stays byte for byte; none means nothing was
// dropped. A hook line leaves with its own break: in the CR LF case "PreUp = a" goes with its CR,
// and the LF stays as an empty line, giving "[Interface]\r\n\nDNS = x\r\n".
TEST(IdentWithoutHooks, DropsHookLinesInEverySectionAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"none", "[Interface]\nDNS = 1.1.1.1\n", std::nullopt},
      {"interface and peer",
       "[Interface]\nPostUp = rm -rf /\nDNS = 1.1.1.1\n[Peer]\n  predown=curl x # late\nEndpoint = e\n",
       "[Interface]\nDNS = 1.1.1.1\n[Peer]\nEndpoint = e\n"},
      {"CR LF kept", "[Interface]\r\nPreUp = a\r\nDNS = x\r\n", "[Interface]\r\n\nDNS = x\r\n"},
      {"last line without a break", "DNS = x\nPostDown = b", "DNS = x\n"},
      {"a commented hook is no hook", "# PostUp = a\nDNS = x\n", std::nullopt},
      {"a key that only starts like one", "PostUpper = a\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Ident::withoutHooks(c.text), c.want) << c.name;
}

// Derivation must match the digest computed outside the code, as recorded above `pinnedDigest`.
TEST(IdentDerived, PinnedToTheOpensslComputation) { EXPECT_EQ(Ident::derived(config()), pinnedId()); }

// Key names in any case, headers with inner spaces, comments, hooks, trailing comments and the
// order of sections all leave the id unchanged.
TEST(IdentDerived, TheSameKeysGiveTheSameIdHoweverWritten) {
  const std::string id = pinnedId();
  const std::vector<std::string> sameKeys = {
      // comments, hooks and order within a section
      std::string("# hello\n[Peer]\nAllowedIPs = ::/0\npublickey=") + peerKey +
          " # theirs\n[ interface ]\nPostUp = x\n" + "\tPRIVATEKEY =  " + privateKey + "\n",
      // a value that fails leaves the slot open for a later one
      std::string("[Interface]\nPrivateKey = nope\nPrivateKey = ") + privateKey + "\n[Peer]\nPublicKey = AAAA\n" +
          "PublicKey = " + peerKey + "\n",
      // the first value that decodes wins
      config() + "[Peer]\nPublicKey = " + otherPeerKey + "\n",
      // the base64 need not be canonical: the last symbol's spare bits set
      config("F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgZ="),
  };
  for (const auto& text : sameKeys) EXPECT_EQ(Ident::derived(text), id) << text;
  // A different peer key must change the id, so the peer key really feeds it.
  EXPECT_NE(Ident::derived(config(otherPeerKey)), id);
}

// Keys must decode strictly to 32 bytes: padding present and only at the end, no spaces, the
// standard base64 alphabet; 44 symbols ending in "==" carry only 31 bytes. The peer key counts
// only inside a peer section.
TEST(IdentDerived, KeysThatDoNotDecodeStrictlyGiveNone) {
  const std::string thirtyOneBytes = "F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBg==";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"31-byte peer key", config(thirtyOneBytes)},
      {"no padding", config("F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY")},
      {"space inside", config("F9lIZ+rFBcA59Ix9EqUZ tlcvKi/7X5ZUQ+8qUlWdBgY=")},
      {"padding inside", config("F9lIZ+rFBcA=9Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY=")},
      {"url alphabet", config("F9lIZ-rFBcA59Ix9EqUZtlcvKi_7X5ZUQ+8qUlWdBgY=")},
      {"no peer", std::string("[Interface]\nPrivateKey = ") + privateKey + "\n"},
      {"peer key outside a peer", std::string("[Interface]\nPrivateKey = ") + privateKey + "\nPublicKey = " + peerKey},
      {"private key of 31 bytes", "[Interface]\nPrivateKey = " + thirtyOneBytes + "\n[Peer]\nPublicKey = " + peerKey},
  };
  for (const auto& c : cases) EXPECT_EQ(Ident::derived(c.text), std::nullopt) << c.name;
}

// A scanned config keeps an id written in it, else gets the derived one; a hook line in front
// changes nothing, as hooks never reach derivation.
TEST(IdentScanned, GivesAConfigWithItsOwnOrADerivedId) {
  const auto scanned = Ident::scannedConfig(config());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->id, pinnedId());
  EXPECT_EQ(Ident::scannedConfig("PostUp = x\n" + config())->id, scanned->id) << "scanned twice, the same id";
  EXPECT_EQ(Ident::scannedConfig(Ident::written(config(), "MINE"))->id, "MINE");
  // Without a peer there is nothing to derive from; below, an id line beside a peer key that does
  // not decode yields no config either.
  EXPECT_EQ(Ident::scannedConfig(std::string("[INTERFACE]\nPrivateKey = ") + privateKey + "\n"), std::nullopt)
      << "nothing to derive from";
  EXPECT_EQ(Ident::scannedConfig("[Peer]\nPublicKey = x\n# Id = X\n"), std::nullopt);
  EXPECT_FALSE(scanned->text.find("PostUp") != std::string::npos);
}

// Seals the carried text with a secret of bytes 1 to 32 under a 32-symbol account, then reads the
// link, opens the seal and parses it back: the id, the label given to `link` and the policy must
// survive, the PostDown hook must not.
TEST(IdentLink, OpensBackToTheCarriedConfigWithItsNameAndPolicy) {
  std::array<std::uint8_t, 32> secret{};
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = std::uint8_t(i + 1);
  const std::string account(32, 'A');
  const TunnelConfig::Policy policy{true, {"cafe", "home wifi"}};
  const std::string text = Ident::written(config() + "PostDown = cleanup\n", "MINE");

  const auto made = Ident::link(secret, account, text, "office", policy);
  ASSERT_TRUE(made);
  const auto link = ImportLink::read(*made, ImportLink::scheme);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->account, account);
  const auto opened = Seal::open(secret, account, link->sealed);
  ASSERT_TRUE(opened);
  const auto back = TunnelConfig::read(*opened);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, "MINE");
  EXPECT_EQ(back->label, "office");
  EXPECT_EQ(back->policy, policy);
  EXPECT_EQ(opened->find("PostDown"), std::string::npos);

  EXPECT_EQ(Ident::link(secret, account, config(), "office", policy), std::nullopt) << "no id, no link";
}

// Only the 32-byte key is taken: lengths 31, 33 and 0 are refused, and so is the 32-byte key in
// the refused list.
TEST(AccountLinkFrom, OnlyWholeValidKeys) {
  std::vector<std::uint8_t> key(32, 0x11);
  const auto link = AccountLink::from(key);
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->starts_with("BRAMBLECOT://ACCOUNT/V1")) << *link;
  const std::vector<std::vector<std::uint8_t>> refused = {
      std::vector<std::uint8_t>(31, 0x11), std::vector<std::uint8_t>(33, 0x11), {}, std::vector<std::uint8_t>(32, 0)};
  for (const auto& bad : refused) EXPECT_EQ(AccountLink::from(bad), std::nullopt) << bad.size();
}

// Each id has 26 symbols, all from the Crockford alphabet, and two calls in a row differ.
TEST(IdentMint, TwentySixSymbolsFresh) {
  const auto first = Ident::mint();
  const auto second = Ident::mint();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 26u);
  EXPECT_EQ(first->find_first_not_of(Crockford::alphabet), std::string::npos);
  EXPECT_NE(*first, *second);
}

// Random texts from fragments that matter to these rules, through every
// function; run under the sanitizers, and held to what must stay true.
TEST(IdentGenerated, RandomTextsKeepTheRules) {
  // Fragments cover headers whole, spaced and broken, the comment lines and keys these functions
  // look for, real keys, every break, break sequences cut short, a byte never valid in UTF-8, and
  // multi-byte characters that are no break.
  const std::vector<std::string> fragments = {"[Interface]",
                                              "[ interface ]",
                                              "[Peer]",
                                              "[",
                                              "]",
                                              "#",
                                              "# Id = ",
                                              "#id=",
                                              "# Name = ",
                                              "# AutoOn = yes",
                                              "PostUp = x",
                                              "PrivateKey = ",
                                              privateKey,
                                              "PublicKey = ",
                                              peerKey,
                                              "=",
                                              " ",
                                              "\t",
                                              "\n",
                                              "\r",
                                              "\r\n",
                                              "\v",
                                              "\f",
                                              "\xC2\x85",
                                              "\xE2\x80\xA8",
                                              "\xE2\x80\xA9",
                                              "\xC2",
                                              "\xE2\x80",
                                              "\xFF",
                                              "\xC2\xA0",
                                              "abc",
                                              "Z",
                                              "\xE3\x80\x80"};
  // A fixed seed makes any failing round repeat.
  std::mt19937 random(20261212);
  std::array<std::uint8_t, 32> secret{};
  secret.fill(7);
  // Each of the 3000 rounds joins 0 to 23 fragments (random() % 24), so a round may test the empty
  // text.
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = int(random() % 24);
    for (int i = 0; i < count; ++i) text += fragments[random() % fragments.size()];

    // Carrying twice must change nothing, and carrying must keep whatever decides the derived id.
    const std::string carried = Ident::carried(text);
    EXPECT_EQ(Ident::carried(carried), carried) << text;
    EXPECT_EQ(Ident::derived(carried), Ident::derived(text)) << text;
    const std::string withId = Ident::written(text, "ID");
    // An interface header, found with the same line splitting, decides which outcome of `written`
    // to expect.
    bool hasHeader = false;
    for (auto line : Ident::lines(text)) hasHeader = hasHeader || config_text::isInterfaceHeader(line);
    if (hasHeader) {
      // With a header, the id line just written must be the one read back.
      EXPECT_EQ(Ident::read(withId), "ID") << text;
    } else {
      // Without one, `written` must answer the text unchanged.
      EXPECT_EQ(withId, text);
    }
    (void)Ident::named(text, "n");
    (void)Ident::read(text);
    (void)Ident::scannedConfig(text);
    (void)Ident::link(secret, std::string(32, 'A'), text, "n", {});
  }
}

}  // namespace
