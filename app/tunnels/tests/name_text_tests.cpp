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

}  // namespace
