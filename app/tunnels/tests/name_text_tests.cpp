// A typed name's characters and trimming.

#include <string>

#include <gtest/gtest.h>

#include "tunnels/name_text.hpp"

namespace {

TEST(NameText, TrimsOnlyTabsAndSpaceSeparators) {
  EXPECT_EQ(NameText::trimmed("\t \u00a0\u3000Office\u2003 \t"), "Office");
  // A line break or another white space is not trimmed.
  EXPECT_EQ(NameText::trimmed("\nOffice\u2028"), "\nOffice\u2028");
  EXPECT_EQ(NameText::trimmed(" \t "), "");
  EXPECT_EQ(NameText::trimmed("a b"), "a b");
  // An undecodable byte stops the trim and stays.
  EXPECT_EQ(NameText::trimmed(" \xff "), "\xff");
}

TEST(NameText, CountsAndCutsUserPerceivedCharacters) {
  // "e" with two combining marks is one character of five bytes.
  const std::string marked = "e\u0301\u0323";
  std::string three;
  for (int i = 0; i < 3; ++i) three += marked;
  EXPECT_EQ(NameText::characters(three), 3u);
  EXPECT_EQ(NameText::cut(three, 2), marked + marked);
  EXPECT_EQ(NameText::cut(three, 3), three);
  // A family emoji is one character.
  EXPECT_EQ(NameText::characters("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u);
  EXPECT_EQ(NameText::characters(""), 0u);
}

// Pasted or typed, a name keeps no control character and nothing
// invisible that hides or reorders it; what scripts and emoji are spelled
// with stays.
TEST(NameText, TypeableDropsControlsAndInvisibleFormatCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  };
  const Case cases[] = {
      {"plain", "Travel router B", "Travel router B"},
      {"bell, escape, tab", "a\x07" "b\x1b[2Jc\td", "ab[2Jcd"},
      {"line breaks", "one\ntwo\rthree", "onetwothree"},
      {"a NUL", std::string("nu\0l", 4), "nul"},
      {"DEL and C1", "a\x7f\u0085\u009bb", "ab"},
      {"an override", "Router \u202egnp.exe", "Router gnp.exe"},
      {"embeddings", "\u202aa\u202bb\u202cc\u202dd", "abcd"},
      {"isolates", "\u2066a\u2067b\u2068c\u2069", "abc"},
      {"marks", "a\u200eb\u200fc\u061cd", "abcd"},
      {"separators", "a\u2028b\u2029c", "abc"},
      {"zero-width and tags", "a\u200bb\u2060c\ufeffd\U000e0041e\u180ef", "abcdef"},
      {"joiners stay", "\U0001F468\u200D\U0001F469 \u0645\u06cc\u200c\u062e", "\U0001F468\u200D\U0001F469 \u0645\u06cc\u200c\u062e"},
      {"right-to-left letters stay", "\u05d1\u05d9\u05ea", "\u05d1\u05d9\u05ea"},
      {"not UTF-8 stays", "a\xff" "b", "a\xff" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameText::typeable(c.text), c.kept) << c.what;
}

}  // namespace
