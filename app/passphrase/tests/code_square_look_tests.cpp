#include "passphrase/code_square_look.hpp"

#include "bramblecot_core.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

std::string accountLink() {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i + 1);
  char buffer[256];
  const int32_t length = bramblecot_account_link(key.data(), buffer, sizeof buffer);
  EXPECT_GT(length, 0);
  return std::string(buffer, std::size_t(length > 0 ? length : 0));
}

TEST(CodeLaid, PlacesModulesOnWholeDevicePixels) {
  struct Case {
    const char* what;
    double side;
    int count;
    double scale;
    CodeLaid laid;  // cell, whole, inset, mark, panel
  };
  const Case cases[] = {
      {"33 modules at scale 2", 260, 33, 2, {7, 231, 14.5, 42, 260}},
      {"41 modules at scale 2", 260, 41, 2, {5.5, 225.5, 17, 38.5, 260}},
      {"57 modules at scale 1", 260, 57, 1, {4, 228, 16, 40, 260}},
      {"21 modules at scale 2", 260, 21, 2, {10, 210, 25, 40, 260}},
      {"the account link's 49 at scale 2", 260, 49, 2, {4.5, 220.5, 19.5, 40.5, 260}},
      {"the account link's 49 at scale 1", 260, 49, 1, {4, 196, 32, 36, 260}},
      {"a scale below 1 counts as 1", 260, 49, 0.5, {4, 196, 32, 36, 260}},
      {"no scale at all counts as 1", 260, 49, 0, {4, 196, 32, 36, 260}},
      {"the panel is the floored side", 260.75, 21, 1, {10, 210, 25, 40, 260}},
      // Too small a side keeps one pixel a module, and the modules spill
      // over the panel.
      {"a side below n + 4 pixels", 10, 21, 1, {1, 21, -6, 4, 10}},
      {"a side below n + 4 pixels at scale 2", 10, 21, 2, {0.5, 10.5, -0.5, 2, 10}},
      // The mark always covers at least one module.
      {"a mark of one module at least", 4, 1, 1, {1, 1, 1, 1, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeLaid::of(c.side, c.count, c.scale), c.laid) << c.what;
  }
}

TEST(CodeModules, AccountLinkMakesA49ModuleSymbol) {
  const std::string link = accountLink();
  const auto modules = CodeModules::of(link);
  ASSERT_TRUE(modules);
  EXPECT_EQ(modules->count, 49);
  ASSERT_EQ(modules->dark.size(), 49u * 49u);
  // The top-left finder: a dark ring with a light ring inside it.
  EXPECT_TRUE(modules->dark[0]);
  EXPECT_TRUE(modules->dark[6]);
  EXPECT_FALSE(modules->dark[49 + 1]);
  EXPECT_TRUE(modules->dark[2 * 49 + 2]);
  // The separator after the finder is light.
  EXPECT_FALSE(modules->dark[7]);
}

TEST(CodeModules, TextsThatMakeNoCode) {
  // Level High holds at most 1273 bytes in the largest symbol.
  EXPECT_FALSE(CodeModules::of(std::string(1274, 'a')));
  EXPECT_FALSE(CodeModules::of(std::string("\xff\xfe", 2))) << "not UTF-8";
  EXPECT_FALSE(CodeModules::of(std::string("abc\0def", 7))) << "a NUL would cut the text short";
  const auto largest = CodeModules::of(std::string(1273, 'a'));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->count, CodeModules::largest);
}

TEST(CodeModules, SmallestSymbolThatHoldsTheText) {
  const auto short_ = CodeModules::of("a");
  ASSERT_TRUE(short_);
  EXPECT_EQ(short_->count, 21);
}

}  // namespace
