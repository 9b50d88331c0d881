#include "unicode/quoting.hpp"
#include "unicode/unicode.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(Unicode, DecodeRefusesInvalidUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode::valid(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(unicode::decode(c.bytes).has_value(), c.valid) << c.bytes;
  }
}

TEST(Unicode, NormalisationMakesEquivalentTextsEqual) {
  const std::string composed = "caf\xC3\xA9";     // é as one scalar
  const std::string decomposed = "cafe\xCC\x81";  // e + combining acute
  EXPECT_NE(composed, decomposed);
  EXPECT_EQ(unicode::nfc(decomposed), composed);
  EXPECT_EQ(unicode::nfd(composed), decomposed);
  EXPECT_EQ(unicode::fold("CAF\xC3\x89"), unicode::fold(decomposed));
  EXPECT_FALSE(unicode::nfc("\xFF").has_value());
}

TEST(Unicode, CategoriesAndCase) {
  EXPECT_TRUE(unicode::is_space_separator(U' '));
  EXPECT_TRUE(unicode::is_space_separator(U'\u00A0'));
  EXPECT_TRUE(unicode::is_space_separator(U'\u3000'));
  EXPECT_FALSE(unicode::is_space_separator(U'\t'));
  EXPECT_TRUE(unicode::is_white_space(U'\t'));
  EXPECT_TRUE(unicode::is_white_space(U'\u2028'));
  EXPECT_TRUE(unicode::is_white_space(U'\u0085'));
  EXPECT_FALSE(unicode::is_white_space(U'x'));
  EXPECT_FALSE(unicode::is_printable(U'\u0007'));
  EXPECT_FALSE(unicode::is_printable(U'\u200B'));
  EXPECT_TRUE(unicode::is_printable(U'\u00E9'));
  // Letters of any case and script; marks apart from the letters they sit on.
  for (char32_t letter : {U'a', U'Z', U'\u00E9', U'\u01C5', U'\u02B0', U'\u05D0', U'\u4E2D'})
    EXPECT_TRUE(unicode::is_letter(letter)) << std::uint32_t(letter);
  for (char32_t other : {U'0', U'-', U' ', U'_', U'\u0301', U'\u00B2'})
    EXPECT_FALSE(unicode::is_letter(other)) << std::uint32_t(other);
  EXPECT_TRUE(unicode::is_mark(U'\u0301'));
  EXPECT_TRUE(unicode::is_mark(U'\u0903'));
  EXPECT_FALSE(unicode::is_mark(U'e'));
  EXPECT_EQ(unicode::lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(unicode::upper("wg\xFF"), "WG\xFF");
}

// A name set inside a sentence: what could reorder the words around it is
// wrapped in an isolate the name cannot break out of.
TEST(Unicode, IsolatedKeepsANameFromReorderingItsSentence) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Office", "Office"},
      {"accents and emoji", "Caf\u00e9 \U0001F600", "Caf\u00e9 \U0001F600"},
      {"digits and neutrals", "wg0 (10.0.0.1)", "wg0 (10.0.0.1)"},
      {"hebrew", "\u05d1\u05d9\u05ea", "\u2068\u05d1\u05d9\u05ea\u2069"},
      {"arabic with its digits", "\u0645\u0646\u0632\u0644 \u0663", "\u2068\u0645\u0646\u0632\u0644 \u0663\u2069"},
      {"a right-to-left mark", "a\u200fb", "\u2068a\u200fb\u2069"},
      {"an override left open", "Router \u202egnp.exe", "\u2068Router \u202egnp.exe\u2069"},
      {"an embedding", "\u202ax\u202c", "\u2068\u202ax\u202c\u2069"},
      // Its own isolates could close the wrapping or keep it open.
      {"a stray pop", "x\u2069\u202eevil", "\u2068x\u202eevil\u2069"},
      {"an isolate left open", "\u2067\u05d0", "\u2068\u05d0\u2069"},
      {"isolates alone", "a\u2066b\u2069", "ab"},
      // A paragraph break would end the wrapping.
      {"a line break", "\u05d0\nb", "\u2068\u05d0 b\u2069"},
      {"a paragraph separator", "a\u2029b", "a b"},
      {"not UTF-8", "bad\xff", "bad\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(unicode::isolated(c.text), c.shown) << c.what;
}

TEST(Unicode, CountsScalarsAndGraphemes) {
  EXPECT_EQ(unicode::scalar_count("h\xC3\xA9"), 2u);
  EXPECT_EQ(unicode::scalar_count("\xFF"
                                  "a"),
            2u);
  // e + combining acute is one cluster; a flag is one cluster of two scalars.
  const std::string text =
      "e\xCC\x81"
      "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
      "x";
  const std::vector<std::size_t> expected{0, 3, 11, 12};
  EXPECT_EQ(unicode::grapheme_starts(text), expected);
  EXPECT_EQ(unicode::grapheme_starts(""), std::vector<std::size_t>{0});
}

TEST(Unicode, FullLowerCaseMapsOneToMany) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"HOME", "home"},
      {"Caf\xC3\x89", "caf\xC3\xA9"},           // simple mapping still applies
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // U+0130 becomes two scalars
      {"\xC3\x9F", "\xC3\x9F"},                 // sharp s has no lower-case change
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},  // undecodable byte copied through
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::lower_full(c.text), c.lower) << c.text;
  EXPECT_EQ(unicode::lower("\xC4\xB0"), "i");  // the simple mapping keeps one scalar
}

TEST(Unicode, SequenceAtGivesTheLengthAndValueOfAValidSequenceOnly) {
  struct Case {
    std::string bytes;
    std::size_t at;
    std::size_t length;
    char32_t scalar;
  };
  const Case cases[] = {
      {"a", 0, 1, U'a'},
      {"x\xC3\xA9", 1, 2, U'\u00E9'},
      {"\xE2\x82\xAC!", 0, 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", 0, 4, U'\U0001F600'},
      {"\xF0\x9F\x98\x80", 1, 0, 0},  // a continuation byte starts nothing
      {"\xE2\x82", 0, 0, 0},          // cut off at the end
      {"\xC0\xAF", 0, 0, 0},          // overlong
      {"\xED\xA0\x80", 0, 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0, 0},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    char32_t scalar = 0;
    EXPECT_EQ(unicode::sequence_at(c.bytes, c.at, &scalar), c.length) << c.bytes << " at " << c.at;
    if (c.length > 0) {
      EXPECT_EQ(scalar, c.scalar) << c.bytes;
    }
  }
}

TEST(Unicode, LossyReplacesEachMaximalInvalidRunOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string lossy;
  };
  const Case cases[] = {
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // The Unicode Standard's own example of maximal subparts.
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xE0\x80\x80", r + r + r},  // the second byte is out of the lead's range
      {"\xE0\xA0", r},              // a good start, cut off
      {"\xF0\x90\x80"
       "x",
       r + "x"},
      {"\xF4\x8F\xBF", r},                  // cut off just below the last scalar
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF from the second byte
      {"\xF5\x80", r + r},                  // never a lead byte
      {"\xED\x9F", r},                      // below the surrogates: a good start
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::lossy(c.bytes), c.lossy) << c.bytes;
}

// Every code point that shows as nothing or as nothing two terminals agree
// on, range by range and whole: each is unseen, and both shown forms write
// it out between two letters. Its neighbours, and ordinary text, show as
// they are.
TEST(Unicode, UnseenCharactersAreEscapedInBothShownForms) {
  struct Range {
    char32_t first, last;
  };
  // Default_Ignorable_Code_Point (DerivedCoreProperties.txt, Unicode 15.0),
  // the noncharacters and the private-use areas.
  std::vector<Range> unseen = {
      {0x00AD, 0x00AD},     {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
      {0x180B, 0x180F},     {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
      {0xFE00, 0xFE0F},     {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A},   {0xE0000, 0xE0FFF}, {0xFDD0, 0xFDEF}, {0xE000, 0xF8FF}, {0xF0000, 0xFFFFD},
      {0x100000, 0x10FFFD},
  };
  for (char32_t plane = 0; plane <= 0x10; ++plane) unseen.push_back({plane << 16 | 0xFFFE, plane << 16 | 0xFFFF});
  auto escapedBetweenLetters = [](char32_t scalar) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(scalar));
    return std::string("a\\u{") + hex + "}b";
  };
  for (const Range& range : unseen) {
    for (char32_t scalar = range.first; scalar <= range.last; ++scalar) {
      std::string text = "a";
      unicode::append(text, scalar);
      text += "b";
      const std::string escaped = escapedBetweenLetters(scalar);
      ASSERT_TRUE(unicode::is_unseen(scalar)) << std::hex << std::uint32_t(scalar);
      ASSERT_FALSE(unicode::is_printable(scalar)) << std::hex << std::uint32_t(scalar);
      ASSERT_EQ(unicode::visible(text), escaped);
      ASSERT_EQ(unicode::quoted(text), "\"" + escaped + "\"");
    }
  }

  // Right beside the ranges, and ordinary letters, marks and symbols.
  const char32_t shown[] = {
      U'a',      U'\u00e9', U'\u4e2d', U'\U0001F600', U'\u0301', U'\u00ac',     U'\u00ae',     U'\u034e',
      U'\u0350', U'\u061b', U'\u115e', U'\u1161',     U'\u17b3', U'\u17b6',     U'\u180a',     U'\u1810',
      U'\u2010', U'\u2070', U'\u3163', U'\u3165',     U'\uf900', U'\ufdcf',     U'\ufdf0',     U'\ufe10',
      U'\uff01', U'\uff9f', U'\uffa1', U'\ufffc',     U'\ufffd', U'\U0001bc9f', U'\U0001d172', U'\U0001d17b',
  };
  for (const char32_t scalar : shown) {
    std::string text = "a";
    unicode::append(text, scalar);
    text += "b";
    EXPECT_FALSE(unicode::is_unseen(scalar)) << std::hex << std::uint32_t(scalar);
    EXPECT_EQ(unicode::visible(text), text) << std::hex << std::uint32_t(scalar);
    EXPECT_EQ(unicode::quoted(text), "\"" + text + "\"") << std::hex << std::uint32_t(scalar);
  }

  // A name of fillers alone is no longer blank.
  EXPECT_EQ(unicode::visible("\u3164\u115F"), "\\u{3164}\\u{115f}");
}

// The selectors, joiners and tags that draw an emoji show as themselves
// where Unicode's emoji data places them, and nowhere else: the same code
// points beside a letter, an emoji without that sequence or nothing are
// still escaped, in both shown forms.
TEST(Unicode, EmojiSequencesShowAsThemselvesAndTheirPiecesElsewhereDoNot) {
  const std::string scotland = "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
  const std::string california = "\U0001F3F4\U000E0075\U000E0073\U000E0063\U000E0061\U000E007F";
  struct Case {
    const char* what;
    std::string text, shown;
  };
  const Case cases[] = {
      // Sequences, whole.
      {"emoji style after a character that has it", "\u2764\uFE0F Home", "\u2764\uFE0F Home"},
      {"text style after a character that has it", "\u263A\uFE0E", "\u263A\uFE0E"},
      {"a keycap", "#\uFE0F\u20E3 1\uFE0F\u20E3", "#\uFE0F\u20E3 1\uFE0F\u20E3"},
      {"a digit in emoji style", "1\uFE0F", "1\uFE0F"},
      {"a joiner between two pictographs", "\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB"},
      {"a family", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
      {"a joiner after a selector", "\U0001F3F3\uFE0F\u200D\U0001F308", "\U0001F3F3\uFE0F\u200D\U0001F308"},
      {"a joiner after a skin tone", "\U0001F469\U0001F3FD\u200D\U0001F4BB", "\U0001F469\U0001F3FD\u200D\U0001F4BB"},
      {"selectors on both sides of a joiner", "\u2764\uFE0F\u200D\U0001F525", "\u2764\uFE0F\u200D\U0001F525"},
      {"a subdivision flag", "wg " + scotland, "wg " + scotland},
      {"two sequences side by side", "\u2764\uFE0F\u2764\uFE0F", "\u2764\uFE0F\u2764\uFE0F"},

      // The same code points anywhere else.
      {"emoji style after a letter", "a\uFE0F", "a\\u{fe0f}"},
      {"emoji style after an emoji without that sequence", "\U0001F600\uFE0F", "\U0001F600\\u{fe0f}"},
      {"emoji style alone", "\uFE0F", "\\u{fe0f}"},
      {"a second selector", "\u2764\uFE0F\uFE0F", "\u2764\uFE0F\\u{fe0f}"},
      {"text style then emoji style", "\u263A\uFE0E\uFE0F", "\u263A\uFE0E\\u{fe0f}"},
      {"another variation selector", "\u2764\uFE00", "\u2764\\u{fe00}"},
      {"a joiner between letters", "a\u200Db", "a\\u{200d}b"},
      {"a joiner between digits, which are emoji but no pictographs", "1\u200D2", "1\\u{200d}2"},
      {"a joiner after a keycap", "1\uFE0F\u20E3\u200D\U0001F4BB", "1\uFE0F\u20E3\\u{200d}\U0001F4BB"},
      {"a joiner before a letter", "\U0001F469\u200Da", "\U0001F469\\u{200d}a"},
      {"a joiner at the end", "\U0001F469\u200D", "\U0001F469\\u{200d}"},
      {"a joiner at the start", "\u200D\U0001F469", "\\u{200d}\U0001F469"},
      {"two joiners", "\U0001F469\u200D\u200D\U0001F4BB", "\U0001F469\\u{200d}\\u{200d}\U0001F4BB"},
      {"tags without the flag", "a\U000E0067\U000E0062\U000E007F", "a\\u{e0067}\\u{e0062}\\u{e007f}"},
      {"a subdivision that is no emoji", california, "\U0001F3F4\\u{e0075}\\u{e0073}\\u{e0063}\\u{e0061}\\u{e007f}"},
      {"a flag's tags without their end", scotland.substr(0, scotland.size() - 4),
       "\U0001F3F4\\u{e0067}\\u{e0062}\\u{e0073}\\u{e0063}\\u{e0074}"},
      {"a selector after bytes that are not UTF-8", "\xFF\uFE0F", "\\xff\\u{fe0f}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode::visible(c.text), c.shown) << c.what;
    EXPECT_EQ(unicode::quoted(c.text), "\"" + c.shown + "\"") << c.what;
  }

  // A cut takes a sequence whole or not at all.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(unicode::quoted("ab" + family, 7), "\"ab" + family + "\"");
  EXPECT_EQ(unicode::quoted("ab" + family, 6), "\"ab\u2026\"");
  EXPECT_EQ(unicode::visible("ab" + scotland + "cd", 10), "ab" + scotland + "\u2026");
  EXPECT_EQ(unicode::visible("ab" + scotland + "cd", 9), "ab\u2026");
}

// Every emoji that Unicode's own test file lists shows as itself in both
// forms, between letters.
TEST(Unicode, EveryEmojiOfUnicodesTestFileShowsAsItself) {
  std::FILE* file = std::fopen(EMOJI_TEST_FILE, "r");
  ASSERT_NE(file, nullptr) << EMOJI_TEST_FILE << " (Debian's unicode-data)";
  std::size_t checked = 0;
  char line[1024];
  while (std::fgets(line, sizeof line, file)) {
    // "1F469 200D 1F4BB ; fully-qualified # 👩‍💻 E4.0 woman technologist"
    const std::string_view text(line);
    const std::size_t fields = text.find(';');
    if (text.starts_with('#') || fields == std::string_view::npos) continue;
    std::string emoji;
    for (const char* at = line; at < line + fields;) {
      char* end = nullptr;
      const unsigned long scalar = std::strtoul(at, &end, 16);
      if (end == at) break;
      unicode::append(emoji, static_cast<char32_t>(scalar));
      at = end;
    }
    const std::string text_between = "a" + emoji + "b";
    EXPECT_EQ(unicode::visible(text_between), text_between) << std::string_view(line, fields);
    EXPECT_EQ(unicode::quoted(text_between), "\"" + text_between + "\"") << std::string_view(line, fields);
    ++checked;
  }
  std::fclose(file);
  // The file of Unicode 15.0 lists thousands; a few would mean it was misread.
  EXPECT_GT(checked, 3000u);
}

TEST(Unicode, ShortenedKeepsWholeCharactersWithinBothBounds) {
  const std::string e = "\xE2\x80\xA6";   // …
  const std::string acute = "e\xCC\x81";  // e + combining acute: one character
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // one
  const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators: one
  const auto times = [](const std::string& piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
    std::size_t characters, bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", "", 4, 64, ""},
      {"ASCII within", "Office", 6, 64, "Office"},
      {"ASCII one over", "Offices", 6, 64, "Offic" + e},
      {"exactly at both bounds", "abcd", 4, 4, "abcd"},
      {"one byte over", "abcde", 8, 4, "a" + e},
      {"combining marks count once", times(acute, 4), 4, 64, times(acute, 4)},
      {"combining marks cut whole", times(acute, 5), 4, 64, times(acute, 3) + e},
      {"an emoji sequence is one character", times(family, 3), 3, 64, times(family, 3)},
      {"an emoji sequence is never split", "a" + family, 8, 16, "a" + e},
      {"flags stay pairs", times(flag, 3), 2, 64, flag + e},
      {"one character larger than all the room", "a" + times("\xCC\x81", 40), 4, 16, "a" + times("\xCC\x81", 6) + e},
      {"bytes not UTF-8 stay, one character each",
       "\xFF\xFE"
       "ab",
       4, 64,
       "\xFF\xFE"
       "ab"},
      {"bytes not UTF-8 cut whole",
       "\xFF\xFE"
       "ab",
       3, 64, "\xFF\xFE" + e},
      {"a cut-off sequence is bytes of its own", "ab\xE2\x80", 3, 64, "ab" + e},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode::shortened(c.text, c.characters, c.bytes), c.shown) << c.what;
  }
}

TEST(Unicode, ShortenedReadsOnlyTheStartOfALongText) {
  // A page of letters with an unreadable page after it, and a view that
  // claims a gigabyte: reading past what shows would fault.
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* mapped = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* bytes = static_cast<char*>(mapped);
  std::fill(bytes, bytes + page, 'a');
  ASSERT_EQ(::mprotect(bytes + page, page, PROT_NONE), 0);
  const std::string_view endless(bytes, std::size_t(1) << 30);
  EXPECT_EQ(unicode::shortened(endless, 128, 1024), std::string(127, 'a') + "\xE2\x80\xA6");
  EXPECT_EQ(unicode::shortened(endless, 4096, page - 4), std::string(page - 7, 'a') + "\xE2\x80\xA6");
  ::munmap(mapped, 2 * page);

  const std::string million(1'000'000, 'a');
  EXPECT_EQ(unicode::shortened(million, 128, 16384), std::string(127, 'a') + "\xE2\x80\xA6");
}

// Texts made of pieces that break, join and fail in every way, against
// bounds of every size: what shows is the text whole when it fits both
// bounds, else a start of it that ends between characters and "…", within
// both; valid UTF-8 stays valid.
TEST(Unicode, ShortenedTextsStayWithinBothBoundsWhateverTheyHold) {
  const std::string e = "\xE2\x80\xA6";
  const std::vector<std::string> pieces = {"a",
                                           " ",
                                           "\xC3\xA9",
                                           "\xCC\x81",
                                           "\xE2\x80\x8D",
                                           "\xF0\x9F\x91\xA9",
                                           "\xF0\x9F\x87\xAB",
                                           "\xF0\x9F\x8F\xBD",
                                           "\xE0\xA4\x95",
                                           "\xE0\xA5\x8D",
                                           "\xD8\x80",
                                           "\r\n",
                                           "\xFF",
                                           "\xE2\x80",
                                           "\xE1\x84\x80"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < count; ++i)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    const std::size_t characters = std::uniform_int_distribution<std::size_t>(1, 40)(random);
    const std::size_t bytes = std::uniform_int_distribution<std::size_t>(3, 120)(random);
    const std::string shown = unicode::shortened(text, characters, bytes);
    SCOPED_TRACE(unicode::quoted(text) + " " + std::to_string(characters) + " " + std::to_string(bytes));
    const std::size_t clusters = unicode::grapheme_starts(text).size() - 1;
    if (clusters <= characters && text.size() <= bytes) {
      EXPECT_EQ(shown, text);
      continue;
    }
    ASSERT_TRUE(shown.ends_with(e));
    const std::string start = shown.substr(0, shown.size() - e.size());
    EXPECT_TRUE(text.starts_with(start));
    EXPECT_LE(shown.size(), bytes);
    EXPECT_LE(unicode::grapheme_starts(shown).size() - 1, characters);
    if (unicode::valid(text)) {
      EXPECT_TRUE(unicode::valid(shown));
    }
  }
}

}  // namespace
