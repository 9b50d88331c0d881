/*
 * Exercises the library's C interface as a caller would: accounts from phrases and links, links
 * from keys, challenge signatures, the two-of-twelve draw, phrase minting and QR module matrices.
 * Status-returning calls use 0 for success, 1 for refused input and 2 for text that is not UTF-8
 * or a null pointer. Length-returning calls use -1 for an invalid key or a text with no code, and
 * -2 for short buffers, null pointers or text that is not UTF-8. Refusals are checked against
 * sentinel-filled buffers to show they write nothing, and codes are read back with an independent
 * decoder.
 */
#include "bramblecot_core.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <random>

#include <gtest/gtest.h>

#include "core/testing/qr_read_back.hpp"
#include "core/wordlist.hpp"
#include "abandon_account.hpp"
#include "curve_keys.hpp"
#include "core_from_c.h"

namespace {

const std::string& abandon = abandon_account::phrase;
const std::string abandonId(abandon_account::id);
const std::string abandonKeyText(abandon_account::keyText);
// 24 head characters, 32 of id, a slash and 52 of key text make the 109 the link calls expect.
const std::string abandonLink = "BRAMBLECOT://ACCOUNT/V1/" + abandonId + "/" + abandonKeyText;

// Output buffers pre-filled with a sentinel, to see that failures write nothing.
struct Outputs {
  // '#' and 0xA5 are the sentinels untouched() looks for; the id has no terminator, so idText()
  // copies all 32 characters.
  std::array<char, 32> id;
  std::array<std::uint8_t, 32> key;
  Outputs() {
    id.fill('#');
    key.fill(0xA5);
  }
  bool untouched() const {
    return std::ranges::all_of(id, [](char c) { return c == '#'; }) &&
           std::ranges::all_of(key, [](std::uint8_t b) { return b == 0xA5; });
  }
  std::string idText() const { return std::string(id.begin(), id.end()); }
};

using curve_keys::keyOfHex;
using curve_keys::order;

// The bound each signature's s half must not exceed; lower-case hex texts of equal length compare
// as strings the same way they compare as numbers.
constexpr std::string_view halfOrder = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";

// The three helpers call the interface from a C translation unit through core_from_c.h, and each
// must report 0.
TEST(CoreFromC, WorksFromAPlainCTranslationUnit) {
  EXPECT_EQ(c_account_round_trip(), 0);
  EXPECT_EQ(c_sign_and_ask(), 0);
  EXPECT_EQ(c_failures(), 0);
}

// Upper case, tabs, blank lines, CRLF and padding must all give the id and key of the clean
// phrase.
TEST(CoreAccount, LooseSpellingsOfAPhraseGiveTheSameAccount) {
  Outputs clean;
  ASSERT_EQ(bramblecot_account(abandon.c_str(), clean.id.data(), clean.key.data()), 0);
  EXPECT_EQ(clean.idText(), abandonId);
  for (std::string text : {std::string("ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON "
                                       "ABANDON ABANDON ABOUT"),
                           std::string("  abandon\tabandon\n\nabandon abandon   abandon abandon abandon abandon "
                                       "abandon abandon\r\nabandon About\n")}) {
    Outputs loose;
    ASSERT_EQ(bramblecot_account(text.c_str(), loose.id.data(), loose.key.data()), 0) << text;
    EXPECT_EQ(loose.id, clean.id);
    EXPECT_EQ(loose.key, clean.key);
  }
}

TEST(CoreAccount, RefusedPhrasesWriteNothing) {
  struct Case {
    std::string phrase;
    std::int32_t status;
  };
  // Eleven words, thirteen words, a misspelled word, twelve list words whose checksum fails and
  // the empty text give 1; a byte 0xFF inside a word makes the text not UTF-8 and gives 2.
  const Case cases[] = {
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", 1},
      {abandon + " abandon", 1},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abuot", 1},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", 1},
      {"", 1},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abo\xFFut", 2},
  };
  for (const Case& each : cases) {
    Outputs out;
    EXPECT_EQ(bramblecot_account(each.phrase.c_str(), out.id.data(), out.key.data()), each.status) << each.phrase;
    EXPECT_TRUE(out.untouched()) << each.phrase;
  }
  Outputs out;
  // A null phrase or a null output gives 2 and, like every refusal above, leaves both outputs as
  // they were.
  EXPECT_EQ(bramblecot_account(nullptr, out.id.data(), out.key.data()), 2);
  EXPECT_EQ(bramblecot_account(abandon.c_str(), nullptr, out.key.data()), 2);
  EXPECT_EQ(bramblecot_account(abandon.c_str(), out.id.data(), nullptr), 2);
  EXPECT_TRUE(out.untouched());
}

TEST(CoreLink, RoundTripsAndReadsLooseSpellings) {
  Outputs account;
  ASSERT_EQ(bramblecot_account(abandon.c_str(), account.id.data(), account.key.data()), 0);
  std::array<char, 256> buffer{};
  // A capacity of exactly 109 succeeds, so the link needs no room for a terminator.
  ASSERT_EQ(bramblecot_account_link(account.key.data(), buffer.data(), 109), 109);
  const std::string link(buffer.data(), 109);
  EXPECT_EQ(link, abandonLink);

  std::string lower = link;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  // Accepted spellings: lower case, line breaks and spaces inside the link, the harness scheme in
  // either case, and the key part with letter aliases in place of digits.
  const std::string variants[] = {
      link,
      lower,
      link.substr(0, 40) + "\n" + link.substr(40, 40) + "\r\n  " + link.substr(80) + "\n",
      "BRAMBLECOT-HARNESS://ACCOUNT/V1/" + link.substr(24),
      "bramblecot-harness://account/v1/" + lower.substr(24),
      // The key part read with the O, I and L aliases.
      "BRAMBLECOT://ACCOUNT/V1/" + abandonId + "/IV487AS8XA3ZVYRNQTYENCVFOEYFP41TP73NDDQO38TOXSKKM7HG",
  };
  for (const std::string& text : variants) {
    Outputs read;
    ASSERT_EQ(bramblecot_account_from_link(text.c_str(), read.id.data(), read.key.data()), 0) << text;
    EXPECT_EQ(read.id, account.id);
    EXPECT_EQ(read.key, account.key);
  }
}

TEST(CoreLink, RefusedLinksWriteNothing) {
  // Another valid account's id, and the abandon id with O in place of 0.
  const std::string otherId = "7ZQ0M4V4DG1XKJ3T8W5R9N2CPYBHAEF6";
  std::string aliasedId = abandonId;
  // Aliases are refused in the id even though the key part accepts them.
  aliasedId[aliasedId.find('0')] = 'O';
  const std::string head = "BRAMBLECOT://ACCOUNT/V1/" + abandonId + "/";
  struct Case {
    std::string link;
    std::int32_t status;
  };
  // Another valid id is refused because the id must be the one the key gives. 51 key symbols carry
  // 255 bits and 53 carry 265, so neither makes 32 bytes. Zero and above-n keys are invalid.
  // Broken heads, stray separators, an out-of-alphabet symbol and empty texts give 1; a trailing
  // lone lead byte gives 2.
  const Case cases[] = {
      {"BRAMBLECOT://ACCOUNT/V1/" + otherId + "/" + abandonKeyText, 1},
      {"BRAMBLECOT://ACCOUNT/V1/" + aliasedId + "/" + abandonKeyText, 1},
      {head + abandonKeyText.substr(0, 51), 1},                            // 31 bytes
      {head + abandonKeyText + "0", 1},                                    // 33 bytes
      {head + std::string(52, '0'), 1},                                    // the zero key
      {head + "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", 1},  // above n
      {head, 1},
      {head + abandonKeyText + "/", 1},
      {head + abandonKeyText.substr(0, 20) + "-" + abandonKeyText.substr(20), 1},
      {head + abandonKeyText.substr(0, 51) + "U", 1},
      {"BRAMBLECOT://ACCOUNT/V1" + abandonId + "/" + abandonKeyText, 1},
      {"BRAMBLECOT://ACCOUNT/V2/" + abandonId + "/" + abandonKeyText, 1},
      {"BRAMBLECOT://IMPORT/V2/" + abandonId + "/" + abandonKeyText, 1},
      {"X" + abandonLink, 1},
      {"BRAMBLECOT://ACCOUNT/V1/" + abandonKeyText, 1},
      {"BRAMBLECOT://ACCOUNT/V1/", 1},
      {"", 1},
      {abandonLink + "\xC3", 2},
  };
  for (const Case& each : cases) {
    Outputs out;
    EXPECT_EQ(bramblecot_account_from_link(each.link.c_str(), out.id.data(), out.key.data()), each.status) << each.link;
    EXPECT_TRUE(out.untouched()) << each.link;
  }
  Outputs out;
  EXPECT_EQ(bramblecot_account_from_link(nullptr, out.id.data(), out.key.data()), 2);
  EXPECT_EQ(bramblecot_account_from_link(abandonLink.c_str(), nullptr, out.key.data()), 2);
  EXPECT_EQ(bramblecot_account_from_link(abandonLink.c_str(), out.id.data(), nullptr), 2);
  EXPECT_TRUE(out.untouched());
}

TEST(CoreLink, RandomTextsNeverBreakTheReader) {
  std::mt19937 random(3);
  for (int round = 0; round < 4000; ++round) {
    // Half the rounds start from the full link and half from the bare harness head. Overwrites use
    // bytes 1 to 255, never NUL, but the insert set's twelfth entry is the literal's own
    // terminator, so an insert may cut the text the C call sees.
    std::string text = round % 2 ? abandonLink : "BRAMBLECOT-HARNESS://ACCOUNT/V1/";
    for (int edit = 0, edits = 1 + static_cast<int>(random() % 6); edit < edits; ++edit) {
      const std::size_t at = random() % (text.size() + 1);
      if (random() % 2 && at < text.size()) {
        text[at] = static_cast<char>(1 + random() % 255);
      } else {
        text.insert(at, 1, "/ \n0OILUZ\xC2\xA0"[random() % 12]);
      }
    }
    Outputs out;
    const std::int32_t status = bramblecot_account_from_link(text.c_str(), out.id.data(), out.key.data());
    ASSERT_TRUE(status == 0 || status == 1 || status == 2) << text;
    // Any status but 0 must leave the outputs at their sentinels.
    if (status != 0) {
      ASSERT_TRUE(out.untouched()) << text;
    }
  }
}

// Invalid keys give -1 and capacities below 109 give -2, and in each case the buffer keeps its '#'
// fill.
TEST(CoreLink, InvalidKeysAndShortBuffersWriteNothing) {
  std::array<std::uint8_t, 32> aboveOrder = keyOfHex(order);
  aboveOrder[31] += 1;
  std::array<std::uint8_t, 32> allOnes{};
  allOnes.fill(0xFF);
  struct Case {
    const char* name;
    std::array<std::uint8_t, 32> key;
    std::size_t capacity;
    std::intptr_t status;
  };
  const Case cases[] = {
      {"zero key", {}, 256, -1},
      {"n", keyOfHex(order), 256, -1},
      {"above n", aboveOrder, 256, -1},
      {"all ones", allOnes, 256, -1},
      {"capacity 108", keyOfHex("0ec883ab28ea87fdfb15bebceab36f03bcfb103ab1c756b6e01a340ee673a1e3"), 108, -2},
      {"capacity 0", keyOfHex("0ec883ab28ea87fdfb15bebceab36f03bcfb103ab1c756b6e01a340ee673a1e3"), 0, -2},
  };
  for (const Case& each : cases) {
    std::array<char, 256> buffer;
    buffer.fill('#');
    EXPECT_EQ(bramblecot_account_link(each.key.data(), buffer.data(), each.capacity), each.status) << each.name;
    EXPECT_TRUE(std::ranges::all_of(buffer, [](char c) { return c == '#'; })) << each.name;
  }
  std::array<char, 256> buffer{};
  EXPECT_EQ(bramblecot_account_link(nullptr, buffer.data(), buffer.size()), -2);
  EXPECT_EQ(bramblecot_account_link(allOnes.data(), nullptr, 256), -2);
}

// For each challenge, calls with capacities 131 and 130 must give the same 130 lower-case hex
// characters. The s half, characters 64 to 127, must not exceed halfOrder, and the last two must
// be a recovery id from 00 to 03. The five challenges, including the empty one, non-ASCII UTF-8
// and 5000 characters, must give five distinct signatures.
TEST(CoreSign, SignaturesAreLowSHexAndRepeatable) {
  Outputs account;
  ASSERT_EQ(bramblecot_account(abandon.c_str(), account.id.data(), account.key.data()), 0);
  std::set<std::string> seen;
  for (std::string challenge :
       std::vector<std::string>{"", "nonce-1", "nonce-2", "\xC3\xA9t\xC3\xA9", std::string(5000, 'x')}) {
    std::array<char, 131> first{};
    std::array<char, 130> second{};
    ASSERT_EQ(bramblecot_sign_challenge(account.key.data(), challenge.c_str(), first.data(), first.size()), 130);
    ASSERT_EQ(bramblecot_sign_challenge(account.key.data(), challenge.c_str(), second.data(), second.size()), 130);
    const std::string text(first.data(), 130);
    EXPECT_EQ(text, std::string(second.data(), 130));
    EXPECT_EQ(first[130], '\0');
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    EXPECT_LE(text.substr(64, 64), halfOrder) << text;
    EXPECT_TRUE(text.substr(128) >= "00" && text.substr(128) <= "03") << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 5u);
}

TEST(CoreSign, RefusalsWriteNothing) {
  const std::array<std::uint8_t, 32> good = keyOfHex(
      "0ec883ab28ea87fdfb15bebceab36f03bcfb103ab1c756b6e01a340ee673a1e3");
  const std::array<std::uint8_t, 32> zero{};
  const std::array<std::uint8_t, 32> n = keyOfHex(order);
  struct Case {
    const char* name;
    const std::uint8_t* key;
    const char* challenge;
    std::size_t capacity;
    std::intptr_t status;
  };
  // An invalid key gives -1; a capacity of 129, one short of 130, text that is not UTF-8 and a
  // null key or challenge give -2.
  const Case cases[] = {
      {"zero key", zero.data(), "c", 200, -1},     {"key n", n.data(), "c", 200, -1},
      {"capacity 129", good.data(), "c", 129, -2}, {"not UTF-8", good.data(), "c\xFF", 200, -2},
      {"no key", nullptr, "c", 200, -2},           {"no challenge", good.data(), nullptr, 200, -2},
  };
  for (const Case& each : cases) {
    std::array<char, 200> buffer;
    buffer.fill('#');
    EXPECT_EQ(bramblecot_sign_challenge(each.key, each.challenge, buffer.data(), each.capacity), each.status)
        << each.name;
    EXPECT_TRUE(std::ranges::all_of(buffer, [](char c) { return c == '#'; })) << each.name;
  }
  EXPECT_EQ(bramblecot_sign_challenge(good.data(), "c", nullptr, 200), -2);
}

TEST(CoreAsk, PairsAreOrderedAndNeverThePreviousOne) {
  struct Case {
    std::int32_t a;
    std::int32_t b;
    std::size_t reachable;  // pairs that can be drawn
  };
  // {3, 7} and {10, 11} are valid previous pairs, so 65 pairs stay reachable; reversed, negative
  // or out-of-range pairs exclude nothing and leave all 66.
  const Case cases[] = {{-1, -1, 66}, {3, 7, 65}, {7, 3, 66}, {-1, 5, 66}, {0, 12, 66}, {10, 11, 65}};
  for (const Case& each : cases) {
    std::set<std::pair<int, int>> seen;
    for (int draw = 0; draw < 6000; ++draw) {
      std::array<std::uint8_t, 2> out{};
      ASSERT_EQ(bramblecot_two_to_ask(each.a, each.b, out.data()), 0);
      ASSERT_LT(out[0], out[1]);
      ASSERT_LE(out[1], 11);
      ASSERT_FALSE(out[0] == each.a && out[1] == each.b) << each.a << "," << each.b;
      seen.emplace(out[0], out[1]);
    }
    // Each reachable pair has chance about 1/66 per draw; missing one in
    // 6000 draws happens with probability below 1e-35.
    EXPECT_EQ(seen.size(), each.reachable) << each.a << "," << each.b;
  }
  // A null output gives status 2.
  EXPECT_EQ(bramblecot_two_to_ask(3, 7, nullptr), 2);
}

TEST(CoreMint, PhrasesAreTwelveListWordsThatCheck) {
  std::set<std::string> seen;
  for (int round = 0; round < 50; ++round) {
    std::array<char, 256> buffer{};
    const std::intptr_t length = bramblecot_mint_phrase(buffer.data(), buffer.size());
    ASSERT_GT(length, 0);
    // 107 equals twelve eight-letter words joined by eleven single spaces.
    ASSERT_LE(length, 107);
    const std::string phrase(buffer.data(), static_cast<std::size_t>(length));
    EXPECT_EQ(phrase.find_first_not_of("abcdefghijklmnopqrstuvwxyz "), std::string::npos) << phrase;
    EXPECT_EQ(phrase.find("  "), std::string::npos);
    EXPECT_NE(phrase.front(), ' ');
    EXPECT_NE(phrase.back(), ' ');
    std::vector<std::string> words;
    // Split on single spaces, which the checks above allow. The words must then pass the checksum,
    // and the phrase must read as an account.
    for (std::size_t at = 0; at <= phrase.size();) {
      const std::size_t end = std::min(phrase.find(' ', at), phrase.size());
      words.push_back(phrase.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_TRUE(Mnemonic::check(words)) << phrase;
    Outputs out;
    EXPECT_EQ(bramblecot_account(phrase.c_str(), out.id.data(), out.key.data()), 0);
    seen.insert(phrase);
  }
  EXPECT_EQ(seen.size(), 50u);

  std::array<char, 8> small;
  small.fill('#');
  // Eight bytes cannot hold a phrase, so the call gives -2 and writes none of them.
  EXPECT_EQ(bramblecot_mint_phrase(small.data(), small.size()), -2);
  EXPECT_TRUE(std::ranges::all_of(small, [](char c) { return c == '#'; }));
  EXPECT_EQ(bramblecot_mint_phrase(nullptr, 256), -2);
}

// Reads a module matrix back with an independent QR decoder.
std::optional<std::string> decoded(const std::vector<std::uint8_t>& modules, int side) {
  // Four pixels a module, and zbar is not asked for raw bytes, unlike in the fuzz target.
  return qr_testing::readBack(modules, side, 4, false);
}

// A side is 17 + 4 * version. The 109-character link has only capitals, digits, colons and
// slashes, all alphanumeric symbols, and lands at side 49, version 8. One lower-case j puts the
// whole text in byte mode, where ten bytes exceed version 1's seven and give side 25.
TEST(CoreCode, SidesFollowTheSmallestVersionOfOneSegment) {
  const std::string link =
      "BRAMBLECOT://ACCOUNT/V1/HSCMXV3HSDP4PJM2WP0H7D18QGNM8ATP/1V487AS8XA3ZVYRNQTYENCVF0EYFP41TP73NDDQ038T0XSKKM7HG";
  ASSERT_EQ(link.size(), 109u);
  struct Case {
    const char* name;
    std::string text;
    std::int32_t side;
  };
  const Case cases[] = {
      {"short", "HELLO", 21},
      {"one digit", "7", 21},
      {"account link", link, 49},
      // Level-H capacities of version 1 in each mode, and one more.
      {"17 digits", std::string(17, '1'), 21},
      {"18 digits", std::string(18, '1'), 25},
      {"10 alphanumeric symbols", std::string(10, 'A'), 21},
      {"11 alphanumeric symbols", std::string(11, 'A'), 25},
      {"7 bytes", std::string(7, 'a'), 21},
      {"8 bytes", std::string(8, 'a'), 25},
      {"a lower-case letter makes the whole text bytes", "ABCDEFGHI" + std::string("j"), 25},
      {"alphanumeric at the top of version 40", std::string(1852, 'A'), 177},
      {"one alphanumeric symbol more", std::string(1853, 'A'), -1},
      {"numeric at the top of version 40", std::string(3057, '9'), 177},
      {"one digit more", std::string(3058, '9'), -1},
      {"bytes at the top of version 40", std::string(1273, 'a'), 177},
      {"one byte more", std::string(1274, 'a'), -1},
      {"far beyond any version", std::string(100000, 'a'), -1},
      {"empty", "", -1},
  };
  // 177 * 177 holds the largest code, so no case fails for lack of room.
  std::vector<std::uint8_t> buffer(177 * 177);
  for (const Case& each : cases) {
    EXPECT_EQ(bramblecot_code_modules(each.text.c_str(), buffer.data(), buffer.size()), each.side) << each.name;
  }
}

TEST(CoreCode, ModulesReadBackAsTheText) {
  const std::string texts[] = {
      "0123456789",
      "BRAMBLECOT://ACCOUNT/V1/HSCMXV3HSDP4PJM2WP0H7D18QGNM8ATP/1V487AS8XA3ZVYRNQTYENCVF0EYFP41TP73NDDQ038T0XSKKM7HG",
      "bramblecot://import/v2/lower case needs bytes",
      "A",
      std::string(600, 'Q'),
  };
  for (const std::string& text : texts) {
    // 0xEE marks modules past side * side, which must stay unwritten.
    std::vector<std::uint8_t> modules(177 * 177, 0xEE);
    const std::int32_t side = bramblecot_code_modules(text.c_str(), modules.data(), modules.size());
    ASSERT_GE(side, 21) << text;
    ASSERT_EQ((side - 17) % 4, 0);
    const std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    EXPECT_TRUE(std::all_of(modules.begin(), modules.begin() + static_cast<std::ptrdiff_t>(count),
                            [](std::uint8_t m) { return m == 0 || m == 1; }));
    EXPECT_TRUE(std::all_of(modules.begin() + static_cast<std::ptrdiff_t>(count), modules.end(),
                            [](std::uint8_t m) { return m == 0xEE; }));
    // The top-left finder pattern: a dark 7x7 ring around a light ring.
    EXPECT_EQ(modules[0], 1);
    // Row 1, column 1 lies in the light ring and row 3, column 3 in the dark centre; the index is
    // row * side + column.
    EXPECT_EQ(modules[static_cast<std::size_t>(side) + 1], 0);
    EXPECT_EQ(modules[3 * static_cast<std::size_t>(side) + 3], 1);
    // Trimmed to exactly side * side modules before the read back.
    modules.resize(count);
    EXPECT_EQ(decoded(modules, side), text);
  }
}

TEST(CoreCode, RefusalsWriteNothing) {
  std::vector<std::uint8_t> buffer(21 * 21, 0xEE);
  // One module short of 21 * 21 = 441 gives -2, as do text that is not UTF-8 and a null text; the
  // empty text gives -1, and none of these writes.
  EXPECT_EQ(bramblecot_code_modules("HELLO", buffer.data(), 21 * 21 - 1), -2);
  EXPECT_EQ(bramblecot_code_modules("HELLO\xFF", buffer.data(), buffer.size()), -2);
  EXPECT_EQ(bramblecot_code_modules(nullptr, buffer.data(), buffer.size()), -2);
  EXPECT_EQ(bramblecot_code_modules("", buffer.data(), buffer.size()), -1);
  EXPECT_TRUE(std::ranges::all_of(buffer, [](std::uint8_t m) { return m == 0xEE; }));
  EXPECT_EQ(bramblecot_code_modules("HELLO", nullptr, 1000), -2);
  // Exactly 441 modules of room is enough for side 21.
  EXPECT_EQ(bramblecot_code_modules("HELLO", buffer.data(), 21 * 21), 21);
}

}  // namespace
