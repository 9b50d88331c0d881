/*
 * Checks the Crockford codec: fixed vectors both ways, aliases and lower case, refused bytes,
 * lengths derived from bit counts, random round trips, and decodeInto's empty output on refusal.
 */
#include "seal/crockford.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "samples.hpp"

namespace {

using seal_samples::bytesOf;

// Each vector is checked both ways; {0xFF} shows the padding: its 8 bits pad to 10, split as 11111
// and 11100, which are symbols 31 (Z) and 28 (W).
TEST(Crockford, EncodesKnownValues) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0xFF}, "ZW"},
      {{0x00}, "00"},
      {bytesOf("f"), "CR"},
      {bytesOf("foo"), "CSQPY"},
      {bytesOf("foobar"), "CSQPYRK1E8"},
      {{0x00, 0x01, 0x02, 0x03, 0x04}, "000G40R4"},
      {std::vector<std::uint8_t>(5, 0xFF), "ZZZZZZZZ"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(Crockford::encode(each.bytes), each.text);
    EXPECT_EQ(Crockford::decode(each.text), each.bytes) << each.text;
  }
}

TEST(Crockford, ReadsAliasesAndLowerCase) {
  EXPECT_EQ(Crockford::decode("0O1IL"), Crockford::decode("00111"));
  EXPECT_EQ(Crockford::decode("0o1il"), Crockford::decode("00111"));
  EXPECT_EQ(Crockford::decode("csqpyrk1e8"), bytesOf("foobar"));
  EXPECT_EQ(Crockford::decode("cSqPyRk1E8"), bytesOf("foobar"));
}

TEST(Crockford, RefusesCharactersOutsideTheAlphabet) {
  // Whitespace, punctuation, NUL, U and non-ASCII bytes are never skipped; any one of them refuses
  // the whole text.
  for (std::string_view text :
       std::initializer_list<std::string_view>{"U", "CSQPU", "CS-QPY", "CS QPY", "CSQPY\n", "\tCSQPY", "CSQP\xC3\x96",
                                               "\xEF\xBC\x91", "CSQPY=", std::string_view("CS\0PY", 5), "u"}) {
    EXPECT_EQ(Crockford::decode(text), std::nullopt) << text;
  }
}

TEST(Crockford, DropsLeftoverBitsWithoutLookingAtThem) {
  // "ZW" and "ZZ" differ only in the two bits that do not make a byte.
  EXPECT_EQ(Crockford::decode("ZZ"), (std::vector<std::uint8_t>{0xFF}));
  // One symbol carries 5 bits, less than a byte, so it decodes to no bytes rather than failing.
  EXPECT_EQ(Crockford::decode("Z"), std::vector<std::uint8_t>{});
}

TEST(Crockford, LengthsFollowTheBitCount) {
  for (std::size_t n = 0; n <= 40; ++n) {
    // n bytes take ceil(8n/5) symbols; for example, 20 bytes are 160 bits, which make 32 symbols.
    EXPECT_EQ(Crockford::encode(std::vector<std::uint8_t>(n, 0xA5)).size(), (8 * n + 4) / 5) << n;
  }
  EXPECT_EQ(Crockford::encode(std::vector<std::uint8_t>(20)).size(), 32u);
  EXPECT_EQ(Crockford::encode(std::vector<std::uint8_t>(16)).size(), 26u);
  EXPECT_EQ(Crockford::encode(std::vector<std::uint8_t>(32)).size(), 52u);
  for (std::size_t symbols = 0; symbols <= 40; ++symbols) {
    // s symbols carry 5s bits and give floor(5s/8) bytes, so 3 symbols give 1 byte.
    EXPECT_EQ(Crockford::decode(std::string(symbols, '7'))->size(), 5 * symbols / 8) << symbols;
  }
}

TEST(Crockford, RandomBytesRoundTrip) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes(random() % 70);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    const std::string text = Crockford::encode(bytes);
    ASSERT_EQ(text.find_first_not_of(Crockford::alphabet), std::string::npos);
    ASSERT_EQ(Crockford::decode(text), bytes);
  }
}

TEST(Crockford, DecodeIntoLeavesNothingOnRefusal) {
  std::vector<std::uint8_t> out{1, 2, 3};
  // The U after eight valid symbols refuses the text, and the earlier contents of out are gone as
  // well.
  EXPECT_FALSE(Crockford::decodeInto("ZZZZZZZZU", out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(Crockford::decodeInto("ZZZZZZZZ", out));
  EXPECT_EQ(out, std::vector<std::uint8_t>(5, 0xFF));
}

}  // namespace
