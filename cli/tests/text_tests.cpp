#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>

#include "text.hpp"
#include "unicode/unicode.hpp"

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
      {"bad\xFF", "\"bad\\xff\""},                          // not UTF-8: the byte is kept visible
  };
  for (const auto& c : cases) EXPECT_EQ(cli::quoted(c.text), c.expected) << c.text;
}

TEST(Visible, EscapesOnlyWhatCanSteerATerminal) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      // Clean text comes back byte for byte, quotes and backslashes included.
      {"Office", "Office"},
      {"", ""},
      {"say \"hi\" C:\\dir", "say \"hi\" C:\\dir"},
      {"Caf\u00e9 \u00b7 \u2026 \u4e2d \U0001F600", "Caf\u00e9 \u00b7 \u2026 \u4e2d \U0001F600"},
      // Letters and marks that show as nothing, and unassigned code points
      // kept for such characters.
      {"unassigned \u2065 and a joiner \u034f", "unassigned \\u{2065} and a joiner \\u{34f}"},
      {"\u3164", "\\u{3164}"},
      // Private use and noncharacters.
      {"\ue000\ufffe\U0010fffd", "\\u{e000}\\u{fffe}\\u{10fffd}"},
      // C0 controls, with the quoted form's short escapes where it has them.
      {"a\x1b[2Jb", "a\\u{1b}[2Jb"},
      {"\x1b]0;title\x07", "\\u{1b}]0;title\\u{7}"},
      {"over\rwrite", "over\\rwrite"},
      {"two\nlines", "two\\nlines"},
      {"tab\tcell", "tab\\tcell"},
      {std::string("nul\0x", 5), "nul\\0x"},
      {"\x01\x1f", "\\u{1}\\u{1f}"},
      // DEL and C1 controls (U+009B is the one-character CSI).
      {"\x7f", "\\u{7f}"},
      {"\u0080\u0085\u009b\u009f", "\\u{80}\\u{85}\\u{9b}\\u{9f}"},
      // Bidirectional embeddings, overrides and isolates.
      {"\u202a\u202b\u202c\u202d\u202e", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}"},
      {"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"evil\u202etxt.exe", "evil\\u{202e}txt.exe"},
      // Bytes that are not UTF-8 (a lone 0x9B is CSI to an 8-bit terminal).
      {"bad\xff\x9b", "bad\\xff\\x9b"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::visible(c.text), c.expected) << c.text;
}

// Characters that are not drawn but hide, join, break or reorder what is
// around them, each between two letters: both forms write them out.
TEST(ShownForms, EscapeEveryInvisibleFormatCharacter) {
  const char32_t invisible[] = {
      U'\u00ad',                                                              // soft hyphen
      U'\u061c',     U'\u200e',     U'\u200f',                                // the bidi marks
      U'\u202a',     U'\u202b',     U'\u202c',     U'\u202d',     U'\u202e',  // embeddings and overrides
      U'\u2066',     U'\u2067',     U'\u2068',     U'\u2069',                 // isolates
      U'\u2028',     U'\u2029',                                               // line and paragraph separators
      U'\u180e',     U'\u200b',     U'\u200c',     U'\u200d',                 // zero-width characters
      U'\u2060',     U'\u2061',     U'\u2062',     U'\u2063',     U'\u2064', U'\ufeff',  // joiners, operators, BOM
      U'\u206a',     U'\u206f',                                                          // deprecated format characters
      U'\ufff9',     U'\ufffa',     U'\ufffb',                                           // interlinear annotation
      U'\U000110bd', U'\U0001d173',                                // format characters beyond the BMP
      U'\U000e0001', U'\U000e0020', U'\U000e0041', U'\U000e007f',  // tags
  };
  for (const char32_t scalar : invisible) {
    std::string text = "a";
    unicode::append(text, scalar);
    text += "b";
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(scalar));
    const std::string escaped = std::string("a\\u{") + hex + "}b";
    EXPECT_EQ(cli::visible(text), escaped) << hex;
    EXPECT_EQ(cli::quoted(text), "\"" + escaped + "\"") << hex;
  }
}

// A limit counts the characters shown, escapes included; a cut keeps
// limit - 1 of them and an ellipsis, and never splits an escape.
TEST(ShownForms, CutAtTheirLimit) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string visible;
    std::string quoted;
  };
  const Case cases[] = {
      {"abcde", 5, "abcde", "\"abcde\""},
      {"abcdef", 5, "abcd\u2026", "\"abcd\u2026\""},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\u00e9\u2026",
       "\"\u00e9\u00e9\u00e9\u00e9\u2026\""},
      {"a\x1b", 7, "a\\u{1b}", "\"a\\u{1b}\""},       // seven shown: whole
      {"ab\x1b", 7, "ab\u2026", "\"ab\u2026\""},      // the escape does not fit, so it goes whole
      {"a\"b\"c", 5, "a\"b\"c", "\"a\\\"b\u2026\""},  // the quoted form's own escapes count too
      {"", 1, "", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::visible(c.text, c.limit), c.visible) << c.text;
    EXPECT_EQ(cli::quoted(c.text, c.limit), c.quoted) << c.text;
  }
}

TEST(ShownForms, AHugeWordInAnErrorIsCut) {
  std::string digits(100'000, '7');
  EXPECT_EQ(cli::quoted(digits, cli::errorQuoteLimit), "\"" + std::string(199, '7') + "\u2026\"");
  EXPECT_EQ(cli::quoted(std::string(200, '7'), cli::errorQuoteLimit), "\"" + std::string(200, '7') + "\"");
}

TEST(Duration, OneUnitTruncated) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0s"},    {59, "59s"},    {60, "1m"},    {3599, "59m"},
      {3600, "1h"}, {86399, "23h"}, {86400, "1d"}, {UINT64_MAX, "213503982334601d"},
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

TEST(Size, RoundsTheExactCountAbove2To53) {
  // Past 2^53 a double cannot hold every count: one byte either side of a
  // tie must still tip the right way, and the top of the range must not wrap.
  constexpr std::uint64_t quarterPast = 9007474132647936;        // 8192.25 TiB exactly
  constexpr std::uint64_t threeQuartersPast = 9008023888461824;  // 8192.75 TiB exactly
  const std::pair<std::uint64_t, const char*> cases[] = {
      {std::uint64_t{1} << 53, "8192.0 TiB"},
      {quarterPast - 1, "8192.2 TiB"},
      {quarterPast, "8192.2 TiB"},  // a tie, to the even digit
      {quarterPast + 1, "8192.3 TiB"},
      {threeQuartersPast - 1, "8192.7 TiB"},
      {threeQuartersPast, "8192.8 TiB"},  // a tie, to the even digit
      {threeQuartersPast + 1, "8192.8 TiB"},
      {UINT64_MAX, "16777216.0 TiB"},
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
  EXPECT_EQ(cli::lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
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
