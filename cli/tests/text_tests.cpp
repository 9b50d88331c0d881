#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "text.hpp"

namespace {

TEST(Quoted, EscapesWhatCannotBePrinted) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"wg1", "\"wg1\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"caf\xC3\xA9 / \xE2\x80\x94", "\"caf\xC3\xA9 / \xE2\x80\x94\""},
      {"zero\xE2\x80\x8Bwidth", "\"zero\\u{200b}width\""},  // a format character
      {"bad\xFF", "\"bad\\xff\""},                           // not UTF-8: the byte is kept visible
  };
  for (const auto& c : cases) EXPECT_EQ(cli::quoted(c.text), c.expected) << c.text;
}

TEST(Duration, OneUnitTruncated) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0s"},   {59, "59s"},   {60, "1m"},    {3599, "59m"}, {3600, "1h"},
      {86399, "23h"}, {86400, "1d"}, {UINT64_MAX, "213503982334601d"},
  };
  for (auto [secs, text] : cases) EXPECT_EQ(cli::duration(secs), text) << secs;
}

TEST(Size, BinaryUnitsWithOneDecimalTiesToEven) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1280, "1.2 KiB"},  // 1.25: the tie goes to the even digit
      {1536, "1.5 KiB"},
      {1792, "1.8 KiB"},  // 1.75 goes up to the even digit
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {std::uint64_t{1} << 40, "1.0 TiB"},
      {std::uint64_t{1} << 50, "1024.0 TiB"},  // nothing above TiB
      {std::uint64_t{1} << 60, "1048576.0 TiB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(cli::size(bytes), text) << bytes;
}

TEST(Size, IgnoresTheLocale) {
  // A locale with a decimal comma must not leak into the output.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(cli::size(1536), "1.5 KiB");
  std::setlocale(LC_ALL, "C");
}

TEST(Pad, CountsScalarValuesNotBytes) {
  EXPECT_EQ(cli::padLeft("ab", 4), "ab  ");
  EXPECT_EQ(cli::padRight("ab", 4), "  ab");
  EXPECT_EQ(cli::padLeft("\xC3\xA9t\xC3\xA9", 5), "\xC3\xA9t\xC3\xA9  ");  // three scalars, five bytes
  EXPECT_EQ(cli::padLeft("longer", 3), "longer");
  EXPECT_EQ(cli::padRight("longer", 3), "longer");
}

TEST(Lossy, ReplacesEachBadSequenceOnce) {
  EXPECT_EQ(cli::lossy("/tmp/s"), "/tmp/s");
  EXPECT_EQ(cli::lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(cli::lossy("a\xE2\x80"), "a\xEF\xBF\xBD");  // a cut-off sequence is one replacement
  EXPECT_EQ(cli::lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate is not UTF-8
}

TEST(ParseUnsigned, DigitsWithOptionalPlus) {
  std::uint64_t value = 0;
  EXPECT_TRUE(cli::parseUnsigned("60", value));
  EXPECT_EQ(value, 60u);
  EXPECT_TRUE(cli::parseUnsigned("+1", value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(cli::parseUnsigned("18446744073709551615", value));
  EXPECT_EQ(value, UINT64_MAX);
  for (const char* bad : {"", "+", "-60", "-0", "60s", " 1", "1.5", "++1", "18446744073709551616", "0x10"})
    EXPECT_FALSE(cli::parseUnsigned(bad, value)) << bad;
}

}  // namespace
