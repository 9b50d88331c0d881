#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "account/region.hpp"
#include "account/term.hpp"

namespace {

constexpr std::uint64_t day = 86400;
constexpr std::uint64_t now = 1'760'000'000;

struct TermCase {
  std::int64_t left;  // seconds from now to the term's end
  const char* said;
};

TEST(Term, WordsTheWholeDaysLeft) {
  const TermCase cases[] = {
      {-1, "Term ended"},
      {0, "Term ended"},
      {1, "Term ends today"},
      {day - 1, "Term ends today"},
      {day, "Term ends tomorrow"},
      {2 * day - 1, "Term ends tomorrow"},
      {2 * day, "Term ends in 2 days"},
      {365 * day + 5, "Term ends in 365 days"},
  };
  for (const TermCase& c : cases) {
    EXPECT_EQ(Term::said(static_cast<std::uint64_t>(static_cast<std::int64_t>(now) + c.left), now), c.said)
        << "left " << c.left;
  }
}

TEST(Term, EndAtTheEpochHasEnded) { EXPECT_EQ(Term::said(0, 0), "Term ended"); }

struct FlagCase {
  std::optional<std::string> code;
  std::optional<std::string> flag;
};

TEST(Region, FlagOfTheFirstTwoLetterPiece) {
  const FlagCase cases[] = {
      {"nl", "\U0001F1F3\U0001F1F1"},
      {"us-east", "\U0001F1FA\U0001F1F8"},
      {"US-nyc", "\U0001F1FA\U0001F1F8"},
      {"-de-", "\U0001F1E9\U0001F1EA"},  // empty pieces are dropped
      {"x", std::nullopt},
      {"abc", std::nullopt},
      {"abc-nl", std::nullopt},  // only the first piece counts
      {"", std::nullopt},
      {"--", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const FlagCase& c : cases) {
    EXPECT_EQ(Region::flag(c.code), c.flag) << c.code.value_or("(none)");
  }
}

TEST(Region, TwoCharactersAreGraphemesNotBytes) {
  // "é" spelt as e and a combining accent is one character: with "s" that
  // makes two, so a result comes back (three shifted scalars).
  ASSERT_TRUE(Region::flag("e\u0301s").has_value());
  // Two letters that take four bytes are still two characters.
  EXPECT_TRUE(Region::flag("\u00e9\u00e9").has_value());
  EXPECT_FALSE(Region::flag("\u00e9").has_value());
}

}  // namespace
