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
      {"bell, escape, tab",
       "a\x07"
       "b\x1b[2Jc\td",
       "ab[2Jcd"},
      {"line breaks", "one\ntwo\rthree", "onetwothree"},
      {"a NUL", std::string("nu\0l", 4), "nul"},
      {"DEL and C1", "a\x7f\u0085\u009bb", "ab"},
      {"an override", "Router \u202egnp.exe", "Router gnp.exe"},
      {"embeddings", "\u202aa\u202bb\u202cc\u202dd", "abcd"},
      {"isolates", "\u2066a\u2067b\u2068c\u2069", "abc"},
      {"marks", "a\u200eb\u200fc\u061cd", "abcd"},
      {"separators", "a\u2028b\u2029c", "abc"},
      {"zero-width and tags", "a\u200bb\u2060c\ufeffd\U000e0041e\u180ef", "abcdef"},
      {"joiners stay", "\U0001F468\u200D\U0001F469 \u0645\u06cc\u200c\u062e",
       "\U0001F468\u200D\U0001F469 \u0645\u06cc\u200c\u062e"},
      {"right-to-left letters stay", "\u05d1\u05d9\u05ea", "\u05d1\u05d9\u05ea"},
      {"not UTF-8 stays",
       "a\xff"
       "b",
       "a\xff"
       "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameText::typeable(c.text), c.kept) << c.what;
}

// A one-line box takes one line of a paste: the first with something in
// it, with what a name never keeps dropped, cut to the room the box has.
TEST(NameText, APasteGivesItsFirstLineThatHoldsSomethingCutToTheRoom) {
  struct Case {
    const char* what;
    std::string pasted;
    std::size_t room;
    std::string taken;
  };
  std::string long200;
  for (int i = 0; i < 200; ++i) long200 += char('a' + i % 26);
  const Case cases[] = {
      {"one line", "Home NAS", 128, "Home NAS"},
      {"the first of several", "Home NAS\nsecond\nthird", 128, "Home NAS"},
      {"after a carriage return and line feed", "Home\r\nNAS", 128, "Home"},
      {"each line break ends a line", "a\vb\fc\u0085d\u2028e\u2029f", 128, "a"},
      {"blank lines before it are passed over", "\n \t\n\u3000\r\nOffice\nmore", 128, "Office"},
      {"spaces around it stay for the row to trim", "  Office \nmore", 128, "  Office "},
      {"controls go, the line stays", "\x1b[2JRouter\a\t1\nmore", 128, "[2JRouter1"},
      {"a line of controls alone is blank", "\x07\x1b\u202e\nOffice", 128, "Office"},
      {"cut to the room", long200, 128, long200.substr(0, 128)},
      {"cut to less room", "Office\n", 3, "Off"},
      {"no room", "Office", 0, ""},
      {"cut between characters", "e\u0301\u0323e\u0301\u0323e", 2, "e\u0301\u0323e\u0301\u0323"},
      {"white space alone", " \n\t\r\n", 128, ""},
      {"nothing", "", 128, ""},
      {"bytes that are not UTF-8 stay on their line", "a\xff\nb", 128, "a\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameText::pastedLine(c.pasted, c.room), c.taken) << c.what;
}

}  // namespace
