/*
 * Tests for the config Syntax module: line splitting, coloured spans over an INI-style config, ink
 * flags and notes, clash lookup, the line diff, and the reading and writing of the four hook keys.
 * The PrintTo overloads let GoogleTest print Range, Span and Line values when an expectation
 * fails. Most tests are tables whose case name is streamed into the failure message. Two seeded
 * pseudo-random loops check broader properties: one compares changedLines against a full-table
 * longest-common-subsequence diff, and the other checks that lines tile the text, that marked
 * spans stay inside it and that hook records read back to the same hooks.
 */
#include "config/syntax.hpp"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <ostream>
#include <string>

namespace Syntax {

// GoogleTest finds PrintTo overloads declared in the value's own namespace, so failures show
// "(location, length)" instead of raw bytes.
void PrintTo(const Range& r, std::ostream* os) { *os << "(" << r.location << ", " << r.length << ")"; }

void PrintTo(const Span& s, std::ostream* os) {
  // The table is indexed by the kind's integer value, so its order must follow the declaration
  // order of Ink::Kind.
  static const char* const kinds[] = {"section", "dead",      "clash", "comment",    "key",
                                      "value",   "reference", "sudo",  "placeholder"};
  *os << kinds[int(s.ink.kind)];
  // Only section inks print their slot, which is what tells two headers apart.
  if (s.ink.kind == Ink::Kind::section) *os << " " << s.ink.slot;
  // Text is printed only when present, such as a dead key's list name or a clash note.
  if (!s.ink.text.isEmpty()) *os << " \"" << s.ink.text.toStdString() << "\"";
  *os << " ";
  PrintTo(s.range, os);
}

void PrintTo(const Line& l, std::ostream* os) {
  PrintTo(l.range, os);
  *os << " body ";
  PrintTo(l.body, os);
}

}  // namespace Syntax

namespace {

using namespace Syntax;

// Turns a null-terminated UTF-16 literal into a QString, so the case tables can hold characters
// outside Latin-1.
QString text(const char16_t* s) { return QString::fromUtf16(s); }

// Builds the expected Span from a location, a length and an ink.
Span at(int location, int length, Ink ink) { return {{location, length}, std::move(ink)}; }

// Repeats `line` `count` times, each followed by `terminator`.
QString repeated(const QString& line, int count, const QString& terminator) {
  QString out;
  // A count of zero gives an empty string; repeated("x", 2000, "\n") gives 4000 units ending in a
  // break.
  for (int i = 0; i < count; ++i) out += line + terminator;
  return out;
}

// Each Line has a range that includes its terminator and a body that excludes CR and LF.
struct LinesCase {
  const char* name;
  const char16_t* text;
  std::vector<Line> want;
};

TEST(SyntaxLines, TerminatorsAndBodies) {
  // "a\r\nb" gives {0,3} with body {0,1} and then {3,1}. A trailing break adds no empty line, so
  // "a\n" is one line and empty text gives none.
  const std::vector<LinesCase> cases = {
      {"empty text", u"", {}},
      {"lone line feed", u"\n", {{{0, 1}, {0, 0}}}},
      {"one line", u"a\n", {{{0, 2}, {0, 1}}}},
      {"blank middle line", u"a\n\nb", {{{0, 2}, {0, 1}}, {{2, 1}, {2, 0}}, {{3, 1}, {3, 1}}}},
      {"CR LF is one terminator", u"a\r\nb", {{{0, 3}, {0, 1}}, {{3, 1}, {3, 1}}}},
      {"lone CR", u"a\rb", {{{0, 2}, {0, 1}}, {{2, 1}, {2, 1}}}},
      {"CR then CR LF", u"\r\r\n", {{{0, 1}, {0, 0}}, {{1, 2}, {1, 0}}}},
      // NEL and the separators end a line but stay in its body.
      {"NEL", u"a\u0085b", {{{0, 2}, {0, 2}}, {{2, 1}, {2, 1}}}},
      {"line separator", u"a\u2028b", {{{0, 2}, {0, 2}}, {{2, 1}, {2, 1}}}},
      {"paragraph separator", u"a\u2029b", {{{0, 2}, {0, 2}}, {{2, 1}, {2, 1}}}},
      {"VT and FF end nothing", u"a\u000Bb\u000Cc", {{{0, 5}, {0, 5}}}},
  };
  // Streaming the name into the failure message identifies which case failed.
  for (const auto& c : cases) EXPECT_EQ(lines(text(c.text)), c.want) << c.name;
}

struct SpansCase {
  const char* name;
  const char16_t* text;
  std::vector<Span> want;
};

// Interface headers take slot 0 and Peer headers slot 1. Any other header takes the next slot from
// 2 in order of first appearance, matched without regard to case, so "[foo]" reuses the slot of
// "[Foo]".
TEST(SyntaxSpans, Shapes) {
  // Offsets count UTF-16 units. For example, the emoji in the BMP case is two units, so "# 😀"
  // spans 4 units and the next line starts at 5.
  const std::vector<SpansCase> cases = {
      {"empty text", u"", {}},
      {"blank line", u"\n", {}},
      {"indented comment", u"   # note", {at(3, 6, Ink::comment())}},
      {"semicolon comment", u"; note", {at(0, 6, Ink::comment())}},
      {"commented section", u"# [Peer]", {at(0, 8, Ink::comment())}},
      {"section slots",
       u"[Interface]\n[Peer]\n[Foo]\n[BAR]\n[foo]",
       {at(0, 11, Ink::section(0)), at(12, 6, Ink::section(1)), at(19, 5, Ink::section(2)), at(25, 5, Ink::section(3)),
        at(31, 5, Ink::section(2))}},
      {"spaced interface header", u"[ interface ]", {at(0, 13, Ink::section(0))}},
      {"interface header with a comment is a section of its own", u"[Interface] # x", {at(0, 15, Ink::section(2))}},
      {"interface PublicKey",
       u"[Interface]\nPublicKey = abc",
       {at(0, 11, Ink::section(0)), at(12, 15, Ink::reference())}},
      {"interface publickey unspaced",
       u"[Interface]\npublickey=abc",
       {at(0, 11, Ink::section(0)), at(12, 13, Ink::reference())}},
      {"peer PublicKey",
       u"[Peer]\nPublicKey = abc",
       {at(0, 6, Ink::section(1)), at(7, 9, Ink::key()), at(19, 3, Ink::value())}},
      {"PublicKey before any section", u"PublicKey = abc", {at(0, 9, Ink::key()), at(12, 3, Ink::value())}},
      {"PublicKey after the interface ends",
       u"[Interface]\n[Peer]\nPublicKey = abc",
       {at(0, 11, Ink::section(0)), at(12, 6, Ink::section(1)), at(19, 9, Ink::key()), at(31, 3, Ink::value())}},
      {"SaveConfig", u"SaveConfig = true", {at(0, 17, Ink::dead("SaveConfig"))}},
      {"table in lower case", u"table = off", {at(0, 11, Ink::dead("Table"))}},
      {"unsupported key in a peer",
       u"[Peer]\nSaveConfig = true",
       {at(0, 6, Ink::section(1)), at(7, 17, Ink::dead("SaveConfig"))}},
      {"placeholder",
       u"Endpoint = {x}:51820",
       {at(0, 8, Ink::key()), at(11, 9, Ink::value()), at(11, 3, Ink::placeholder())}},
      {"brace pair out of order", u"Endpoint =   }{", {at(0, 8, Ink::key()), at(13, 2, Ink::value())}},
      {"only the first brace pair",
       u"Endpoint = {a}:{b}",
       {at(0, 8, Ink::key()), at(11, 7, Ink::value()), at(11, 3, Ink::placeholder())}},
      {"sudo hook", u"PostUp = sudo -n true", {at(0, 6, Ink::key()), at(9, 12, Ink::value()), at(0, 21, Ink::sudo())}},
      {"sudo hook in a peer",
       u"[Peer]\npreup = sudo x",
       {at(0, 6, Ink::section(1)), at(7, 5, Ink::key()), at(15, 6, Ink::value()), at(7, 14, Ink::sudo())}},
      {"Sudo is not sudo", u"PostUp = Sudo x", {at(0, 6, Ink::key()), at(9, 6, Ink::value())}},
      {"sudo outside a hook key", u"DNS = sudo", {at(0, 3, Ink::key()), at(6, 4, Ink::value())}},
      {"nothing after the equals sign", u"Address =", {at(0, 7, Ink::key())}},
      {"nothing before the equals sign", u"= x", {at(0, 0, Ink::key()), at(2, 1, Ink::value())}},
      {"no equals sign", u"Address", {}},
      {"tabs before the value", u"Key =\t\tv", {at(0, 3, Ink::key()), at(7, 1, Ink::value())}},
      // The no-break space is trimmed from the value but not counted as its
      // lead, so the value starts one unit early.
      {"no-break space before the value", u"Key =\u00A0v", {at(0, 3, Ink::key()), at(5, 1, Ink::value())}},
      {"ideographic space is trimmed", u"\u3000Key = v\u3000", {at(1, 3, Ink::key()), at(7, 1, Ink::value())}},
      {"positions after a character outside the BMP",
       u"# \U0001F600\nKey = \U0001F600{x}",
       {at(0, 4, Ink::comment()), at(5, 3, Ink::key()), at(11, 5, Ink::value()), at(13, 3, Ink::placeholder())}},
      {"CR LF lines",
       u"[Peer]\r\nKey = v\r\n",
       {at(0, 6, Ink::section(1)), at(8, 3, Ink::key()), at(14, 1, Ink::value())}},
  };
  for (const auto& c : cases) EXPECT_EQ(spans(text(c.text)), c.want) << c.name;
}

// Headers [a] through [g] are seven headers that are neither Interface nor Peer, and the last of
// them is expected to get slot 8.
TEST(SyntaxSpans, SeventhOtherSectionWrapsToSlotEight) {
  const QString headers = u"[a]\n[b]\n[c]\n[d]\n[e]\n[f]\n[g]"_qs;
  const std::vector<Span> got = spans(headers);
  // ASSERT stops the test if the count is wrong, so back() is known to be the span of "[g]".
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got.back().ink, Ink::section(8));
}

// marked, struck and note are the expected answers of the Ink methods of the same names.
struct InkCase {
  const char* name;
  Ink ink;
  bool marked;
  bool struck;
  std::optional<QString> note;
};

// Every ink that is marked carries a note, and only dead and reference inks are also struck. A
// dead ink builds its note from the key's list name.
TEST(SyntaxInk, MarksStrikesAndNotes) {
  const std::vector<InkCase> cases = {
      {"section", Ink::section(0), false, false, std::nullopt},
      {"dead SaveConfig", Ink::dead("SaveConfig"), true, true, "# SaveConfig Not Supported"},
      {"dead Table", Ink::dead("Table"), true, true, "# Table Not Supported"},
      {"clash", Ink::clash("clashes with home"), true, false, "clashes with home"},
      {"comment", Ink::comment(), false, false, std::nullopt},
      {"key", Ink::key(), false, false, std::nullopt},
      {"value", Ink::value(), false, false, std::nullopt},
      {"reference", Ink::reference(), true, true, "# The public key is just for reference here"},
      {"sudo", Ink::sudo(), true, false, "# sudo cannot ask for a password here; it needs a NOPASSWD rule"},
      {"placeholder", Ink::placeholder(), true, false, "# Replace with the real host or address"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ink.marked(), c.marked) << c.name;
    EXPECT_EQ(c.ink.struck(), c.struck) << c.name;
    EXPECT_EQ(c.ink.note(), c.note) << c.name;
  }
  // Equality compares the slot of a section and the name of a dead key, not just the kind.
  EXPECT_NE(Ink::section(1), Ink::section(2));
  EXPECT_NE(Ink::dead("Table"), Ink::dead("SaveConfig"));
}

// The lookups ignore case and return the list spelling of the key. A bare prefix such as "Save" or
// "Up" matches nothing.
TEST(SyntaxKeys, IgnoredAndHookKeysKeepTheirListForm) {
  EXPECT_EQ(ignoredKey(u"saveconfig"), "SaveConfig");
  EXPECT_EQ(ignoredKey(u"TABLE"), "Table");
  EXPECT_EQ(ignoredKey(u"Save"), std::nullopt);
  EXPECT_EQ(hookKey(u"POSTDOWN"), "PostDown");
  EXPECT_EQ(hookKey(u"Up"), std::nullopt);
}

// want is the line range that clashLine returns, or nullopt when no value holds the range text.
struct ClashCase {
  const char* name;
  const char16_t* text;
  const char16_t* range;
  std::optional<Range> want;
};

TEST(SyntaxClashLine, FirstValueHoldingTheRange) {
  const std::vector<ClashCase> cases = {
      {"value holds the range", u"# 10.0.0.0/24\nAllowedIPs = 10.0.0.0/24, 10.0.1.0/24", u"10.0.0.0/24", Range{14, 37}},
      {"comment alone never matches", u"# 10.0.0.0/24", u"10.0.0.0/24", std::nullopt},
      {"range of only spaces", u"Address = 10.0.0.2/32", u"   ", std::nullopt},
      {"range is trimmed", u"  Address = 10.0.0.2/32  ", u" 10.0.0.2/32 ", Range{2, 21}},
      {"first matching line wins", u"A = x1\nB = x1", u"x1", Range{0, 6}},
      {"key part is not searched", u"x1 = y", u"x1", std::nullopt},
      {"sections are skipped", u"[x1 = x1]\nA = x1", u"x1", Range{10, 6}},
      {"unsupported keys are searched", u"SaveConfig = 10.0.0.1", u"10.0.0.1", Range{0, 21}},
      {"case matters", u"A = fd00::A", u"fd00::a", std::nullopt},
  };
  // Each case converts both the config text and the range text to QStrings before the lookup.
  for (const auto& c : cases) EXPECT_EQ(clashLine(text(c.text), text(c.range)), c.want) << c.name;
}

TEST(SyntaxMarked, ClashSpansFollowInClashOrder) {
  const QString config = u"Address = 10.0.0.2/32\nDNS = 10.0.0.1"_qs;
  const std::vector<Clash> clashes = {
      {"10.0.0.1", "second line"}, {"192.168.1.1", "nowhere"}, {"10.0.0.2", "first line"}};
  std::vector<Span> want = spans(config);
  want.push_back(at(22, 14, Ink::clash("second line")));
  want.push_back(at(0, 21, Ink::clash("first line")));
  EXPECT_EQ(marked(config, clashes), want);
}

// want lists the indices of the lines in now that have no match in was.
struct ChangedCase {
  const char* name;
  QString now;
  QString was;
  std::vector<int> want;
};

// Deleted lines report nothing. Either text being over the piece cap gives an empty result. Unlike
// lines(), the diff also splits on VT and FF.
TEST(SyntaxChangedLines, LineDiff) {
  // 2000 "x\n" lines make 2001 pieces, the last of them empty, which is one more than the cap
  // allows.
  const QString manyLines = repeated("x", 2000, "\n");  // 2001 pieces
  const std::vector<ChangedCase> cases = {
      {"equal texts", "A\nB\nC", "A\nB\nC", {}},
      {"inserted line", "A\nX\nB\nC", "A\nB\nC", {1}},
      {"deleted line", "A\nC", "A\nB\nC", {}},
      {"changed line", "A\nX\nC", "A\nB\nC", {1}},
      {"inserted copy of the next line: the later copy is reported", "A\nB\nB", "A\nB", {2}},
      {"now over the cap", manyLines, "x", {}},
      {"was over the cap", "x", manyLines, {}},
      {"everything new", "A\nB", "", {0, 1}},
      {"empty now against text", "", "A", {0}},
      {"trailing break adds an empty last line", "A\n", "A", {1}},
      // CR LF is one break, so the numbers are those of the editor's lines.
      {"CR LF file", "[Peer]\r\nA = 1\r\nB = 3\r\n", "[Peer]\r\nA = 1\r\nB = 2\r\n", {2}},
      {"CR LF against LF", "A\r\nB", "A\nB", {}},
      {"CR CR is two breaks", "A\r\rB", "A\rB", {1}},
      {"VT and FF still split", u"a\u000Bb\u000Cc"_qs, u"a\u000Bx\u000Cc"_qs, {1}},
      {"NEL and separators split", u"a\u0085b\u2028c\u2029d"_qs, u"a\u0085b\u2028x\u2029d"_qs, {2}},
  };
  for (const auto& c : cases) EXPECT_EQ(changedLines(c.now, c.was), c.want) << c.name;
}

TEST(SyntaxChangedLines, CapCountsPiecesWithCrLfJoined) {
  // 2000 lines each ending in a break make 2001 pieces, in either style.
  EXPECT_EQ(changedLines(repeated("y", 2000, "\r\n"), u""), std::vector<int>{});
  EXPECT_EQ(changedLines(repeated("y", 2000, "\n"), u""), std::vector<int>{});
  // 1000 CR LF lines are 1001 pieces, well under the cap.
  EXPECT_EQ(changedLines(repeated("y", 1000, "\r\n") + "z", repeated("y", 1000, "\r\n")), std::vector<int>{1000});
}

// Exactly 2000 pieces with no two equal is at the cap but not over it, so every index from 0 to
// 1999 is reported.
TEST(SyntaxChangedLines, TwoThousandLinesThatAllDifferStillRun) {
  QString now, was;
  for (int i = 0; i < 2000; ++i) {
    now += QString("n%1").arg(i);
    was += QString("w%1").arg(i);
    // Leaving out the final break keeps the piece count at 2000 instead of 2001.
    if (i + 1 < 2000) {
      now += '\n';
      was += '\n';
    }
  }
  const std::vector<int> got = changedLines(now, was);
  ASSERT_EQ(got.size(), 2000u);
  EXPECT_EQ(got.front(), 0);
  EXPECT_EQ(got.back(), 1999);
}

// A CR LF is counted as one break, so the reported index is also an index into lines(now).
TEST(SyntaxChangedLines, CrLfNumbersNameTheEditedLine) {
  const QString was = "[Interface]\r\nAddress = 10.0.0.2/32\r\n\r\n[Peer]\r\nEndpoint = a:1\r\n";
  QString now = was;
  now.replace("a:1", "b:1");
  const std::vector<int> changed = changedLines(now, was);
  ASSERT_EQ(changed.size(), 1u);
  const std::vector<Line> editorLines = lines(now);
  // The ASSERT guards the indexing into editorLines on the next line.
  ASSERT_LT(std::size_t(changed[0]), editorLines.size());
  const Line line = editorLines[std::size_t(changed[0])];
  EXPECT_EQ(now.mid(line.body.location, line.body.length), "Endpoint = b:1");
}

// The diff as first written: a full table of string compares.
std::vector<int> referenceDiff(const QString& now, const QString& was) {
  // The text is split after joining each CR LF into one break. A final piece is always appended,
  // so n breaks give n + 1 pieces and empty text gives one empty piece.
  auto split = [](const QString& text) {
    QString joined = text;
    joined.replace("\r\n", "\n");
    QStringList out;
    QString piece;
    for (QChar c : joined) {
      if (isNewline(c)) {
        out.append(piece);
        piece.clear();
      } else {
        piece += c;
      }
    }
    out.append(piece);
    return out;
  };
  const QStringList a = split(now), b = split(was);
  const qsizetype n = a.size(), m = b.size();
  // table[i][j] holds the length of the longest common subsequence of a[i..] and b[j..]. The extra
  // row and column stay zero as the base case.
  std::vector<std::vector<int>> table(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1), 0));
  for (qsizetype i = n - 1; i >= 0; --i) {
    for (qsizetype j = m - 1; j >= 0; --j) {
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    }
  }
  std::vector<int> out;
  qsizetype i = 0, j = 0;
  // Equal pieces advance both sides. Otherwise, when skipping the piece from now keeps at least as
  // long a match, that piece is reported. With "A\nB\nB" against "A\nB", the first B is matched,
  // so index 2 is reported.
  while (i < n) {
    // Once was is used up, every remaining piece of now is new.
    if (j == m) {
      for (; i < n; ++i) out.push_back(int(i));
      break;
    }
    if (a[i] == b[j]) {
      ++i;
      ++j;
    } else if (table[i + 1][j] >= table[i][j + 1]) {
      out.push_back(int(i++));
    } else {
      ++j;
    }
  }
  return out;
}

// Fixed seeds make every run produce the same texts, so a failure can be reproduced.
TEST(SyntaxChangedLines, GeneratedTextsMatchTheFullTableDiff) {
  // Few distinct lines and mixed breaks, so ties, repeats and shared heads
  // are common.
  const QStringList pieces = {"A", "B", "C", "", "A", "B", "\n", "\r\n", "\r", "\n", "\n"};
  unsigned seed = 12345;
  auto next = [&seed] {
    // A linear congruential step; shifting right by 16 and masking keeps 15 bits, giving values
    // from 0 to 32767.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  auto text = [&] {
    QString out;
    // Each text has 0 to 13 pieces, which keeps the tables small while still covering empty texts.
    const unsigned length = next() % 14;
    for (unsigned k = 0; k < length; ++k) out += pieces[qsizetype(next() % unsigned(pieces.size()))];
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    const QString was = text();
    // One round in three uses an unrelated text. The others append to was, so was is a prefix of
    // now.
    QString now = next() % 3 == 0 ? text() : was + text();
    // Half the rounds then rebuild now from a random prefix of was plus fresh text, producing
    // shared heads and edits in the middle.
    if (next() % 2) now = was.left(qsizetype(next() % unsigned(was.size() + 1))) + text();
    // Both texts are printed on failure because the failing round cannot be rebuilt from the round
    // number alone.
    ASSERT_EQ(changedLines(now, was), referenceDiff(now, was)) << now.toStdString() << " | " << was.toStdString();
  }
}

// Texts of config-ish pieces, odd breaks, spaces and lone or paired
// surrogates: whatever comes in, every range stays inside the text.
TEST(SyntaxGenerated, RangesStayInsideAnyText) {
  // The pieces include two lone surrogates and a complete surrogate pair, so texts can hold broken
  // or split characters.
  const std::vector<QString> pieces = {"[",
                                       "]",
                                       "Interface",
                                       "Peer",
                                       "=",
                                       "{",
                                       "}",
                                       "#",
                                       ";",
                                       "PublicKey",
                                       "PostUp",
                                       "sudo",
                                       "SaveConfig",
                                       " ",
                                       "\t",
                                       "\n",
                                       "\r",
                                       "\r\n",
                                       "x",
                                       "10.0.0.1/32",
                                       QString(QChar(0x00A0)),
                                       QString(QChar(0x0085)),
                                       QString(QChar(0x2028)),
                                       QString(QChar(0x2029)),
                                       QString(QChar(0x3000)),
                                       QString(QChar(0x000B)),
                                       QString(QChar(0xD83D)),
                                       QString(QChar(0xDE00)),
                                       u"\U0001F600"_qs};
  // Same generator as the diff test, with a different seed.
  unsigned seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 3000; ++round) {
    QString text;
    const unsigned length = next() % 24;
    for (unsigned k = 0; k < length; ++k) text += pieces[next() % pieces.size()];
    const int size = int(text.size());

    int covered = 0;
    // Lines must tile the text: each starts where the last one ended, is non-empty, and has a body
    // that starts with it and ends inside it.
    for (const Line& line : lines(text)) {
      ASSERT_EQ(line.range.location, covered);
      ASSERT_GT(line.range.length, 0);
      ASSERT_EQ(line.body.location, line.range.location);
      ASSERT_LE(line.body.end(), line.range.end());
      covered = line.range.end();
    }
    // The lines together must cover every unit of the text.
    ASSERT_EQ(covered, size);

    // Two clash entries are passed so that clash spans are produced too. Every span must lie
    // within 0 and the text size.
    for (const Span& span : marked(text, {{"10.0.0.1", "clash"}, {"x", "x"}})) {
      ASSERT_GE(span.range.location, 0) << text.toStdString();
      ASSERT_GE(span.range.length, 0) << text.toStdString();
      ASSERT_LE(span.range.end(), size) << text.toStdString();
    }
    // Writing the read hooks back as a record and reading them again must give equal hooks.
    const Hooks hooks = hookValues(text);
    ASSERT_EQ(hookValues(hookRecord(hooks.values, hooks.armed)), hooks) << text.toStdString();
    (void)changedLines(text, text.left(size / 2));
  }
}

// Letters are lowercased, and a hyphen goes before each capital after the first, so "DNS" becomes
// "d-n-s".
TEST(SyntaxHooks, Labels) {
  EXPECT_EQ(hookLabel(u"PreUp"), "pre-up");
  EXPECT_EQ(hookLabel(u"PostDown"), "post-down");
  EXPECT_EQ(hookLabel(u"DNS"), "d-n-s");
  EXPECT_EQ(hookLabel(u""), "");
}

struct HookReadCase {
  const char* name;
  const char16_t* text;
  Hooks want;
};

// Values are ordered PreUp, PostUp, PreDown, PostDown, and commands for the same hook are joined
// with "\n". A hook is armed if any of its lines is uncommented. A hook that only appears in
// comments keeps its command but stays unarmed, and "##" makes the key unreadable.
TEST(SyntaxHooks, Reading) {
  const std::vector<HookReadCase> cases = {
      {"armed, disarmed and mixed",
       u"PreUp = a\n# PostUp = b\npostup = c",
       {{"a", "b\nc", "", ""}, {true, true, false, false}}},
      {"commented key without a command", u"# PreUp =", {}},
      {"doubled hash reads as another key", u"##PreUp = a", {}},
      {"other keys and sections are dropped",
       u"[Peer]\nDNS = x\n\nPostDown = d",
       {{"", "", "", "d"}, {false, false, false, true}}},
      {"CR LF lines", u"PreUp = a\r\nPreDown = b\r\n", {{"a", "", "b", ""}, {true, false, true, false}}},
      {"spaces around the key", u"  #  PreDown  =  b  ", {{"", "", "b", ""}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(hookValues(text(c.text)), c.want) << c.name;
}

// Each command keeps its own hook index (0 is PreUp, 1 is PostUp) and its own armed flag. A
// commented key without a command is dropped.
TEST(SyntaxHooks, LinesKeepEachCommandsOwnArmedState) {
  EXPECT_EQ(hookLines(u"PostUp = c\n# PostUp = b\n[Peer]\npreup=a\n#  PreDown =\n"),
            (std::vector<HookLine>{{1, "c", true}, {1, "b", false}, {0, "a", true}}));
  EXPECT_TRUE(hookLines(u"").empty());
}

// Each value is split at line breaks, and each trimmed non-empty line is written as "Key =
// command". Lines of unarmed hooks are prefixed with "# ", and empty values write nothing,
// whatever their armed flag.
TEST(SyntaxHooks, Writing) {
  EXPECT_EQ(hookRecord({"a", "b\nc", "", ""}, {true, true, false, false}), "PreUp = a\nPostUp = b\nPostUp = c\n");
  EXPECT_EQ(hookRecord({"", "", "", ""}, {true, true, true, true}), "");
  EXPECT_EQ(hookRecord({" x ", "", "", "\n y\r\n\n"}, {false, false, false, true}), "# PreUp = x\nPostDown = y\n");
}

// The unarmed "a\nb" is written as two commented lines and reads back as unarmed, so the expected
// hooks are unchanged.
TEST(SyntaxHooks, RecordReadsBackToTheSameCommands) {
  const Hooks hooks{{"ip link set up", "", "a\nb", "sudo -n true"}, {true, false, false, true}};
  EXPECT_EQ(hookValues(hookRecord(hooks.values, hooks.armed)), (Hooks{hooks.values, {true, false, false, true}}));
}

}  // namespace
