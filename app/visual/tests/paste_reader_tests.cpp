// The paste road's bounds, and its read of the app's own clipboard, which
// is made at once (the read of another X client's is the Xvfb program's).

#include "visual/paste_reader.hpp"
#include "visual/x_clipboard.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include <memory>
#include <optional>

namespace {

using Pasted = PasteReader::Pasted;
using Outcome = PasteReader::Outcome;

TEST(PasteReader, CountsUtf8BytesAsTheTextWouldBeWritten) {
  struct Case {
    QString text;
    qsizetype bytes;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {u"\u00e9"_qs, 2},
      {u"\u20ac"_qs, 3},
      {u"\U0001F600"_qs, 4},
      // A lone surrogate goes out as U+FFFD.
      {QString(QChar(0xD800)), 3},
      {QString(QChar(0xDC00)) + "a", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(PasteReader::utf8Bytes(c.text), c.bytes) << c.text.toStdString();
}

TEST(PasteReader, ATextIsTakenWholeCutOrRefusedByItsBound) {
  struct Case {
    const char* what;
    QString text;
    qsizetype largest;
    bool keepsStart;
    Pasted pasted;
  };
  const QString euros = u"\u20ac\u20ac\u20ac"_qs;  // nine bytes
  const QString faces = u"ab\U0001F600"_qs;        // six bytes
  const Case cases[] = {
      {"within the bound", "abc", 3, false, {Outcome::text, "abc", false, false}},
      {"past it, refused", "abcd", 3, false, {Outcome::tooLarge, {}, false, false}},
      {"past it, its start", "abcd", 3, true, {Outcome::text, "abc", true, false}},
      {"counted in bytes", euros, 8, false, {Outcome::tooLarge, {}, false, false}},
      {"cut between characters", euros, 8, true, {Outcome::text, u"\u20ac\u20ac"_qs, true, false}},
      {"never inside a surrogate pair", faces, 5, true, {Outcome::text, "ab", true, false}},
      {"a pair that fits", faces, 6, true, {Outcome::text, faces, false, false}},
      {"nothing fits", euros, 2, true, {Outcome::text, "", true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasteReader::bounded(c.text, {c.largest, c.keepsStart, {}}), c.pasted) << c.what;
  }
}

TEST(PasteReader, WhatStaysAndWhatComesMustFitTogether) {
  EXPECT_TRUE(PasteReader::fits(u"ab", u"cd", u"ef", 6));
  EXPECT_FALSE(PasteReader::fits(u"ab", u"cd", u"efg", 6));
  EXPECT_FALSE(PasteReader::fits(u"", u"\u00e9\u00e9\u00e9\u00e9", u"", 7));
  EXPECT_TRUE(PasteReader::fits(u"", u"\u00e9\u00e9\u00e9\u00e9", u"", 8));
  // Far past the bound, known without counting.
  EXPECT_FALSE(PasteReader::fits(u"", QString(1000, u'a'), u"", 999));
}

TEST(PasteReader, AStartOfUtf8KeepsItsWholeCharacters) {
  struct Case {
    QByteArray bytes;
    QString kept;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"ab\xc3", "ab"},
      {"ab\xc3\xa9", u"ab\u00e9"_qs},
      {"a\xe2\x82", "a"},
      {"a\xe2\x82\xac", u"a\u20ac"_qs},
      {"a\xf0\x9f\x98", "a"},
      {"a\xf0\x9f\x98\x80", u"a\U0001F600"_qs},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(XClipboard::wholeCharacters(c.bytes), c.kept) << c.bytes.toHex().toStdString();
}

// The offscreen platform's clipboard is the app's own: read at once, on
// this thread, with its marker, and a later read leaves nothing under way.
TEST(PasteReader, TheAppsOwnClipboardIsReadAtOnce) {
  qtApp();
  QObject box;
  PasteReader reader(&box, {8, true, QStringLiteral("application/x-mark")});
  auto* data = new QMimeData;
  data->setText("abcdefghij");
  data->setData("application/x-mark", QByteArray());
  QGuiApplication::clipboard()->setMimeData(data);
  std::optional<Pasted> got;
  reader.read([&](const Pasted& pasted) { got = pasted; });
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Pasted{Outcome::text, "abcdefgh", true, true}));
  EXPECT_FALSE(reader.reading());

  QGuiApplication::clipboard()->clear();
  got.reset();
  reader.read([&](const Pasted& pasted) { got = pasted; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->outcome, Outcome::none);
}

}  // namespace
