/*
 * Checks that Elide::id leaves an id of up to twelve user-perceived characters as it is. A longer
 * one shortens to its first five and last five with one ellipsis between. Characters are counted
 * as grapheme clusters, not code units, so combined letters and flags are never split.
 */
#include "controls/elide.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  QString in;
  QString out;
};

TEST(ElideId, ShortensByUserPerceivedCharacters) {
  const QString e = QString(QChar(0x2026));
  // "e" + combining acute is one character of two code units; a flag is
  // one character of two code points (four code units).
  const QString accented = QStringLiteral("e\u0301");
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
  // Thirteen clusters give five from each end and eleven in all, however many code units each
  // cluster takes.
  const Case cases[] = {
      {"empty", QString(), QString()},
      {"twelve unchanged", QStringLiteral("ABCDEFGHJKMN"), QStringLiteral("ABCDEFGHJKMN")},
      {"thirteen become eleven", QStringLiteral("ABCDEFGHJKMNP"),
       QStringLiteral("ABCDE") + e + QStringLiteral("JKMNP")},
      {"crockford id", QStringLiteral("7ZQ4M1XK9D2HBT0W5VYRC3N8GF"),
       QStringLiteral("7ZQ4M") + e + QStringLiteral("3N8GF")},
      {"twelve clusters of many code units unchanged", accented.repeated(6) + flag.repeated(6),
       accented.repeated(6) + flag.repeated(6)},
      {"clusters kept whole at both ends", accented.repeated(7) + flag.repeated(6),
       accented.repeated(5) + e + flag.repeated(5)},
  };
  for (const auto& c : cases) EXPECT_EQ(Elide::id(c.in), c.out) << c.name;
}

TEST(ElideId, LongIdIsElevenCharacters) {
  EXPECT_EQ(Elide::id(QStringLiteral("7ZQ4M1XK9D2HBT0W5VYRC3N8GF")).size(), 11);
}

}  // namespace
