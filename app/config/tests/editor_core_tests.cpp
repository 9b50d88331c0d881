// The editor's plain state: exact text beside the document, whole-line
// clipboard edits, snapshot undo, memoised marks and the paint runs.

#include "config/block_inks.hpp"
#include "config/editor_marks.hpp"
#include "config/config_editing.hpp"
#include "config/editor_paint.hpp"
#include "config/editor_text.hpp"
#include "config/text_undo.hpp"
#include "config/whole_line.hpp"
#include "visual/testing/contrast.hpp"
#include "visual/theme.hpp"

#include <gtest/gtest.h>

namespace {

using Syntax::Range;

constexpr QChar blockBreak(EditorText::blockBreak);

// The raw text a document holds for `text`: every terminator one break.
QString documentRaw(const QString& text) {
  QString raw;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // A CR LF pair is a single break in the document, so it becomes one blockBreak and the loop
    // steps past the LF as well.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      raw += blockBreak;
      ++i;
    } else if (c == u'\n' || c == u'\r' || c == 0x2029) {
      // A lone LF, a lone CR and U+2029 each become one break. U+2028, U+0085, VT and FF fall to
      // the branch below and stay inside their block as ordinary characters.
      raw += blockBreak;
    } else {
      raw += text[i];
    }
  }
  return raw;
}

// Pairs the exact text with the raw form a document would hold for it, so every test starts from a
// consistent load.
EditorText loaded(const QString& text) {
  EditorText editor;
  editor.load(text, documentRaw(text));
  return editor;
}

TEST(EditorText, LoadKeepsEveryTerminator) {
  const QString text = u"a\r\nb\rc\nd\u2029e\u2028f\u0085g\u000Bh\u000C\u00A0\t\r\n"_qs;
  const EditorText editor = loaded(text);
  EXPECT_EQ(editor.text(), text);
  // Only CR LF, CR, LF and U+2029 are reported, in order of appearance. The other separators in
  // the sample stay inside their lines, which matches documentRaw.
  EXPECT_EQ(EditorText::terminators(text), (std::vector<QString>{"\r\n", "\r", "\n", QString(QChar(0x2029)), "\r\n"}));
}

// One edit to replay: `before` is loaded, its raw form is spliced, and `want` is the exact text
// expected afterwards. `incoming` lists the terminators a paste brought, in order.
struct ChangeCase {
  const char* name;
  QString before;
  // The document's edit: at `at`, `removed` raw units replaced by `added`.
  int at;
  int removed;
  QString added;
  std::vector<QString> incoming;
  QString want;
};

TEST(EditorText, ChangesRebuildTheExactText) {
  const QString b(blockBreak);
  // Worked example for the paste cases: "ab" with "1¶2¶" inserted at 1 brings two new breaks and
  // two incoming terminators, which are used in order to give "a1\r\n2\rb". When one break meets
  // two terminators the counts differ, so the break becomes a line feed.
  const std::vector<ChangeCase> cases = {
      {"typing in a CR LF line", "ab\r\ncd\r\n", 1, 0, "x", {}, "axb\r\ncd\r\n"},
      {"enter splits a CR LF line, the new break is a line feed", "ab\r\ncd", 1, 0, b, {}, "a\nb\r\ncd"},
      {"joining two lines drops the first one's terminator", "ab\r\ncd\rx", 2, 1, "", {}, "abcd\rx"},
      {"removing a whole line drops its own terminator", "x\r\nx\ny", 0, 2, "", {}, "x\ny"},
      {"pasted breaks take the pasted terminators", "ab", 1, 0, "1" + b + "2" + b, {"\r\n", "\r"}, "a1\r\n2\rb"},
      {"a count that does not match falls back to line feeds", "ab", 1, 0, "1" + b, {"\r\n", "\r"}, "a1\nb"},
      {"replacing a selection across lines", "a\r\nb\u2029c", 0, 4, "z", {}, "zc"},
      {"text moved across its own breaks keeps their terminators",
       "ab\r\ncd\r\nef",
       0,
       8,
       "b" + b + "cd" + b + "aef",
       {},
       "b\r\ncd\r\naef"},
      {"a replaced stretch keeps its terminators, then line feeds",
       "a\rb",
       0,
       3,
       "x" + b + "y" + b + "z",
       {},
       "x\ry\nz"},
  };
  for (const auto& c : cases) {
    EditorText editor = loaded(c.before);
    QString raw = documentRaw(c.before);
    // The document's new raw text is made by applying the same splice to the raw form, not to the
    // exact text.
    raw.replace(c.at, c.removed, c.added);
    const int revision = editor.revision();
    // Each real change must return true and raise the revision by exactly one.
    EXPECT_TRUE(editor.change(raw, c.at, c.incoming)) << c.name;
    EXPECT_EQ(editor.text(), c.want) << c.name;
    EXPECT_EQ(editor.revision(), revision + 1) << c.name;
  }
}

TEST(EditorText, AFormatChangeIsNoEdit) {
  EditorText editor = loaded("a\r\nb");
  const int revision = editor.revision();
  // The raw text passed is identical to what is loaded, so change returns false and neither the
  // text nor the revision moves.
  EXPECT_FALSE(editor.change(documentRaw("a\r\nb"), 0));
  EXPECT_EQ(editor.text(), "a\r\nb");
  EXPECT_EQ(editor.revision(), revision);
}

TEST(EditorText, PositionsMapAcrossCrLf) {
  // Document: a ¶ b ¶ c   Text: a CR LF b LF c
  const EditorText editor = loaded("a\r\nb\nc");
  // Document 2 is the start of "b", just past "a¶". In the text, "a\r\n" puts "b" at 3, so every
  // later position is shifted by one.
  const std::vector<std::pair<int, int>> documentToText = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
  for (auto [document, text] : documentToText) {
    EXPECT_EQ(editor.toText(document), text) << document;
    EXPECT_EQ(editor.toDocument(text), document) << text;
  }
  // Between CR and LF is the break itself.
  EXPECT_EQ(editor.toDocument(2), 1);
}

TEST(WholeLine, LineRanges) {
  struct Case {
    const char* name;
    QString text;
    Range selection;
    Range want;
  };
  // Range is a location then a length. A caret at 4 in "ab\ncd\n" gives {3, 3}, which is "cd" with
  // its break. A selection ending exactly at a line's start does not pull that line in.
  const std::vector<Case> cases = {
      {"caret inside a line", "ab\ncd\n", {4, 0}, {3, 3}},
      {"caret at a line's start", "ab\ncd\n", {3, 0}, {3, 3}},
      {"last line without a break", "ab\ncd", {5, 0}, {3, 2}},
      {"after a final break", "ab\n", {3, 0}, {3, 0}},
      {"empty text", "", {0, 0}, {0, 0}},
      {"CR LF line", "ab\r\ncd", {1, 0}, {0, 4}},
      {"selection over two lines", "ab\ncd\nef", {1, 3}, {0, 6}},
      {"selection ending at a line's start stays on its line", "ab\ncd", {0, 3}, {0, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeLine::lineRange(c.text, c.selection), c.want) << c.name;
}

TEST(WholeLine, CopyCutAndPaste) {
  const QString text = "[Peer]\nAddress = 10.0.0.2/32\nDNS = 1.1.1.1";
  // "[Peer]\n" is 7 units, so caret 12 lies in the line that starts at 7, and that line is copied
  // with its break.
  EXPECT_EQ(WholeLine::copied(text, 12), "Address = 10.0.0.2/32\n");
  EXPECT_EQ(WholeLine::copied(text, int(text.size())), "DNS = 1.1.1.1");
  // A caret after a final break sits on an empty line, and the same holds for empty text, so there
  // is nothing to copy.
  EXPECT_EQ(WholeLine::copied(u"a\n", 2), std::nullopt);
  EXPECT_EQ(WholeLine::copied(u"", 0), std::nullopt);
  EXPECT_EQ(WholeLine::copied(u"a\r\nb", 0), "a\r\n");

  // Edit holds the range replaced, the text put in and the new caret. The cut removes {7, 22},
  // inserts nothing and leaves the caret at 7, where the next line now begins.
  EXPECT_EQ(WholeLine::cut(text, 12), (WholeLine::Edit{{7, 22}, {}, 7}));
  EXPECT_EQ(WholeLine::cut(u"a\n", 2), std::nullopt);

  // Pasted above the caret's line; the caret keeps its line, one lower.
  EXPECT_EQ(WholeLine::paste(text, {33, 0}, "Address = 10.0.0.2/32\n"),
            (WholeLine::Edit{{29, 0}, "Address = 10.0.0.2/32\n", 51}));
  // A last line without a break gets one.
  EXPECT_EQ(WholeLine::paste(text, {2, 0}, "DNS = 1.1.1.1"), (WholeLine::Edit{{0, 0}, "DNS = 1.1.1.1\n", 14}));
  // A selection is left in place; the line goes above where it begins.
  EXPECT_EQ(WholeLine::paste(text, {10, 25}, "x\n"), (WholeLine::Edit{{7, 0}, "x\n", 9}));
}

TEST(TextUndo, TypingJoinsOneStep) {
  TextUndo undo;
  // Each call hands over the state before the edit and where the edit happened. Inserts that
  // follow on at 0, 1 and 2 merge into one step, so a single undo returns to "".
  undo.edited({"", 0, 0}, 0, 1);
  undo.edited({"a", 1, 1}, 1, 1);
  undo.edited({"ab", 2, 2}, 2, 1);
  auto back = undo.undo({"abc", 3, 3});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, "");
  EXPECT_FALSE(undo.canUndo());
  // Redo is given the state that undo restored and gives back the text from before that undo.
  auto forward = undo.redo(*back);
  ASSERT_TRUE(forward);
  EXPECT_EQ(forward->text, "abc");
}

TEST(TextUndo, StepsBreakOnMovesAndOtherEdits) {
  TextUndo undo;
  undo.edited({"", 0, 0}, 0, 1);
  undo.breakTyping();
  undo.edited({"a", 1, 1}, 1, 1);              // typed after a move: a step of its own
  undo.edited({"ab", 2, 2}, 0, std::nullopt);  // a cut
  undo.edited({"b", 0, 0}, 5, 1);              // typed somewhere else
  // Four separate steps come back in reverse order, each restoring the state handed to edited. A
  // fifth undo finds nothing.
  EXPECT_EQ(undo.undo({"bx", 1, 1})->text, "b");
  EXPECT_EQ(undo.undo({"b", 0, 0})->text, "ab");
  EXPECT_EQ(undo.undo({"ab", 0, 0})->text, "a");
  EXPECT_EQ(undo.undo({"a", 0, 0})->text, "");
  EXPECT_EQ(undo.undo({"", 0, 0}), std::nullopt);
}

TEST(TextUndo, ANewEditClearsRedo) {
  TextUndo undo;
  undo.edited({"", 0, 0}, 0, std::nullopt);
  ASSERT_TRUE(undo.undo({"a", 1, 1}));
  EXPECT_TRUE(undo.canRedo());
  // Recording any new edit after an undo discards what could have been redone.
  undo.edited({"", 0, 0}, 0, std::nullopt);
  EXPECT_FALSE(undo.canRedo());
}

TEST(EditorMarks, HookModeMarksOnlySudoBodies) {
  const QString hooks = "[Peer]\nsudo -n true\r\n# x\nSudo y";
  // Only "sudo -n true" at 7, length 12, is marked. The header, the comment line and the
  // capitalised "Sudo" are not.
  EXPECT_EQ(EditorMarks::hookMarked(hooks), (std::vector<Syntax::Span>{{{7, 12}, Syntax::Ink::sudo()}}));
  EditorMarks marks(true);
  // With hook mode on, clashed gives nothing whatever clashes are passed.
  EXPECT_TRUE(marks.clashed("Address = 10.0.0.2", 1, {{"10.0.0.2", "ignored"}}).empty());
}

TEST(EditorMarks, ClashesAreKeptPerRevisionAndClashes) {
  EditorMarks marks(false);
  const QString config = "[Peer]\r\n  Address = 10.0.0.2/32";
  const std::vector<Syntax::Clash> clashes = {{"10.0.0.2", "clash"}, {"10.9.9.9", "nowhere"}};
  EXPECT_TRUE(marks.clashed(config, 1, {}).empty());
  // The same revision with other clashes is worked out again.
  const std::vector<Syntax::Span> clashed = marks.clashed(config, 1, clashes);
  EXPECT_EQ(clashed, (std::vector<Syntax::Span>{{{10, 21}, Syntax::Ink::clash("clash")}}));
  // The memo answers for its key, whatever text is passed.
  EXPECT_EQ(marks.clashed("", 1, clashes), clashed);
  // A note sits above the line holding its span, after a CR LF too.
  EXPECT_EQ(EditorMarks::notes(config, clashed), (std::vector<EditorMarks::Note>{{{10, 21}, "clash", 8}}));
  const QString second = "[Peer]\u2028Endpoint = {x}";
  // "[Peer]" plus U+2028 puts "Endpoint = " at 7, so "{x}" sits at 18 and its note's line start is
  // 7.
  EXPECT_EQ(EditorMarks::notes(second, Syntax::spans(second)),
            (std::vector<EditorMarks::Note>{{{18, 3}, Syntax::replaceNote, 7}}));
}

TEST(EditorMarks, ChangedLinesAreTheEditorsLineRanges) {
  EditorMarks marks(false);
  const QString disk = "[Peer]\r\nA = 1\r\nB = 2\r\n";
  const QString now = "[Peer]\r\nA = 1\r\nB = 3\r\n";
  // Only "B = 3\r\n" differs from the disk text. It starts at 8 + 7 = 15 and its 7 units include
  // the CR LF.
  EXPECT_EQ(marks.changedLines(now, 2, disk, 1), (std::vector<Range>{{15, 7}}));
  EXPECT_EQ(marks.changedLines(disk, 3, disk, 1), std::vector<Range>{});
}

TEST(EditorPaint, SectionColoursWrapAfterSeven) {
  const EditorPalette palette = EditorPalette::of(ColorScheme::light, Qt::darkMagenta);
  const auto tunnels = palette.tunnels;
  ASSERT_EQ(tunnels.size(), 7u);
  EXPECT_EQ(palette.style(Syntax::Ink::section(0)), (InkStyle{QColor(Qt::darkMagenta), true, false}))
      << "a tint that reads as it is stays as it is";
  // Sections past 0 take the tunnel list's colours. Section 8 lands back on tunnels[1], the same
  // colour as section 1.
  EXPECT_EQ(palette.style(Syntax::Ink::section(1)).foreground, tunnels[1]);
  EXPECT_EQ(palette.style(Syntax::Ink::section(2)).foreground, tunnels[2]);
  EXPECT_EQ(palette.style(Syntax::Ink::section(8)).foreground, tunnels[1]);
  EXPECT_EQ(palette.style(Syntax::Ink::reference()), (InkStyle{palette.warning, false, true}));
  EXPECT_EQ(palette.style(Syntax::Ink::clash("x")), (InkStyle{palette.warning, false, false}));
  EXPECT_EQ(palette.style(Syntax::Ink::comment()).foreground, palette.tertiary);
  EXPECT_EQ(palette.style(Syntax::Ink::value()).foreground, palette.secondary);
}

// Every ink of the syntax colouring, for every tunnel's colour as the
// interface header's, reads on the config sheet's editor at WCAG 2's 4.5:1
// for body text, in both schemes, on each ground its box is filled with (at
// rest, unsaved, and on the way between as the wash comes); the notes over
// marked lines and the placeholder too, and selected words on the
// selection. The grounds are the ones the box paints (what the pictures
// show is measured by the screens check).
TEST(EditorPaint, EveryInkReadsOnEachGroundTheEditorsBoxPaints) {
  const Syntax::Ink inks[] = {
      Syntax::Ink::section(0), Syntax::Ink::section(1),  Syntax::Ink::section(2), Syntax::Ink::section(3),
      Syntax::Ink::section(4), Syntax::Ink::section(5),  Syntax::Ink::section(6), Syntax::Ink::section(7),
      Syntax::Ink::comment(),  Syntax::Ink::key(),       Syntax::Ink::value(),    Syntax::Ink::dead("Table"),
      Syntax::Ink::clash("x"), Syntax::Ink::reference(), Syntax::Ink::sudo(),     Syntax::Ink::placeholder()};
  for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    const char* named = scheme == ColorScheme::dark ? "dark" : "light";
    const std::vector<QColor> tunnels = Theme::tunnelColours(scheme);
    for (std::size_t colour = 0; colour < tunnels.size(); ++colour) {
      // This palette is built with the editor's grounds, unlike the two-argument form used by the
      // other paint tests.
      const EditorPalette palette = EditorPalette::of(scheme, tunnels[colour], ConfigEditing::editorGrounds(scheme));
      for (const double washing : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        // Five points from no wash to full wash sample the grounds the box passes through.
        const QColor ground = ConfigEditing::editorGround(scheme, washing);
        const std::string where = std::string(named) + ", tunnel colour " + std::to_string(colour) + ", wash " +
                                  std::to_string(washing) + ", on " + ground.name().toStdString();
        for (const Syntax::Ink& ink : inks) {
          const QColor foreground = palette.style(ink).foreground;
          EXPECT_GE(looptest::contrast(foreground, ground), 4.5)
              << where << ": ink " << int(ink.kind) << " slot " << ink.slot << ", "
              << foreground.name(QColor::HexArgb).toStdString();
        }
        EXPECT_GE(looptest::contrast(palette.tertiary, ground), 4.5) << where << ": the placeholder";
        EXPECT_GE(looptest::contrast(palette.note, ground), 4.5) << where << ": the notes";
      }
      EXPECT_GE(looptest::contrast(palette.selected, palette.selection), 4.5) << named << ": selected words";
      // Each keeps its hue: darkened or lightened, not turned.
      const QColor header = palette.style(Syntax::Ink::section(0)).foreground;
      // The check is limited to saturation above 0.2, because a nearly grey colour has no stable
      // hue to compare.
      if (tunnels[colour].hslSaturationF() > 0.2) {
        EXPECT_NEAR(header.hslHueF(), tunnels[colour].hslHueF(), 0.02) << named << ", tunnel colour " << colour;
      }
    }
  }
}

TEST(EditorPaint, LaterSpansWinAndStrikesAdd) {
  const EditorPalette palette = EditorPalette::of(ColorScheme::dark, Qt::cyan);
  const QString line = "PostUp = sudo {x}";
  std::vector<Syntax::Span> spans = Syntax::spans(line);
  spans.push_back({{0, 3}, Syntax::Ink::dead("Table")});
  spans.push_back({{0, 0}, Syntax::Ink::section(0)});    // empty: skipped
  spans.push_back({{10, 40}, Syntax::Ink::section(0)});  // past the end: skipped
  // The length passed is the line's 17 units plus one, and that final unit becomes a run of its
  // own in the label colour.
  const std::vector<PaintRun> runs = paintRuns(int(line.size()) + 1, spans, palette);
  const InkStyle warning{palette.warning, false, false};
  // Units 0 to 3 take the later dead span's colour and its third flag. Units 3 to 17 keep the
  // warning from the line's own spans, while the empty and overrunning section spans leave no
  // trace.
  EXPECT_EQ(runs, (std::vector<PaintRun>{{{0, 3}, {palette.warning, false, true}},
                                         {{3, 14}, warning},
                                         {{17, 1}, {palette.label, false, false}}}));
}

TEST(EditorPaint, MarkedSpansInsideTheBlockOpenItsGap) {
  struct Case {
    const char* what;
    int length;
    std::vector<Syntax::Span> spans;
    bool opens;
  };
  // Sudo and clash spans inside the block open the gap. An empty marked span does not, and neither
  // does one reaching past the length (2 + 3 > 4).
  const Case cases[] = {
      {"no spans", 10, {}, false},
      {"plain key and value", 10, {{{0, 3}, Syntax::Ink::key()}, {{6, 4}, Syntax::Ink::value()}}, false},
      {"a sudo hook", 10, {{{0, 10}, Syntax::Ink::sudo()}}, true},
      {"a clash", 10, {{{2, 3}, Syntax::Ink::clash("x")}}, true},
      {"an empty marked span", 10, {{{2, 0}, Syntax::Ink::clash("x")}}, false},
      {"a marked span past the end", 4, {{{2, 3}, Syntax::Ink::reference()}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(opensGap(c.length, c.spans), c.opens) << c.what;
}

// The document's blocks of a text: it breaks at CR LF, CR, LF and U+2029.
std::vector<QString> blocksOf(const QString& text) {
  // Starting with one empty block means text with no break is a single block, and a trailing break
  // leaves an empty last block.
  std::vector<QString> blocks{QString()};
  for (QChar c : documentRaw(text)) {
    if (c == blockBreak) {
      blocks.emplace_back();
    } else {
      blocks.back() += c;
    }
  }
  return blocks;
}

// What a fresh look at the whole text gives each block, counted from the
// block's start.
std::vector<std::vector<Syntax::Span>> freshBlocks(const QString& text) {
  const std::vector<QString> blocks = blocksOf(text);
  QString joined;
  // Blocks are joined with LF so that Syntax::spans reads each block as one line. Separators kept
  // inside a block stay as they are.
  for (std::size_t i = 0; i < blocks.size(); ++i) joined += (i ? "\n" : "") + blocks[i];
  std::vector<std::vector<Syntax::Span>> out(blocks.size());
  std::size_t block = 0;
  int start = 0;
  for (Syntax::Span span : Syntax::spans(joined)) {
    while (span.range.location > start + int(blocks[block].size())) start += int(blocks[block++].size()) + 1;
    span.range.location -= start;
    out[block].push_back(span);
  }
  return out;
}

std::vector<std::vector<Syntax::Span>> keptBlocks(const BlockInks& inks) {
  std::vector<std::vector<Syntax::Span>> out;
  // The spans BlockInks keeps, one list per block, in block order.
  for (int i = 0; i < inks.count(); ++i) out.push_back(inks.spans(i));
  return out;
}

BlockInks::Body bodiesOf(const std::vector<QString>& blocks) {
  // The function captures `blocks` by reference, so the vector must outlive every call to it.
  return [&blocks](int i) { return blocks[std::size_t(i)]; };
}

// An edit of the text's blocks, as the document reports one: `removed`
// blocks from `first` became the ones of `with`.
TEST(BlockInks, AnEditWorksOutOnlyWhatItChanged) {
  struct Case {
    const char* what;
    QString before;
    int first, removed;
    std::vector<QString> with;
    // Blocks worked out, from `first`: the edit's and those whose context
    // it changed.
    int worked;
  };
  const QString config = "[Interface]\nPublicKey = a\n[Foo]\nA = {x}\n[Bar]\nB = 1\n[foo]\n[Peer]\nPublicKey = b\n";
  // "typing in a value" works only block 3 and ends at 4. The early rename at block 2 works all 8
  // blocks up to 10, the count of blocks including the empty one after the last break.
  const Case cases[] = {
      {"typing in a value", config, 3, 1, {"A = {xy}"}, 1},
      {"a new line of a known key", config, 5, 1, {"B = 1", "C = sudo"}, 2},
      {"a section renamed early: the names met move on to the end", config, 2, 1, {"[Baz]"}, 8},
      {"the interface header gone: its public key is a key again", config, 0, 1, {"# [Interface]"}, 3},
      {"a header above the interface's key: the same", config, 1, 0, {"[Peer]"}, 3},
      {"a paste of lines", config, 8, 1, {"PublicKey = b", "[Interface]", "PublicKey = c", "SaveConfig = 1"}, 5},
      {"sections removed", config, 1, 4, {"B = 2"}, 6},
      {"lines inside one block", "[Interface]\nA = 1\n", 1, 1, {"PublicKey = a\u2028[Foo]\u0085PublicKey = b"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QString> blocks = blocksOf(c.before);
    BlockInks inks(false);
    inks.load(int(blocks.size()), bodiesOf(blocks));
    // Before the edit, the kept spans must already match a fresh look at the whole text.
    ASSERT_EQ(keptBlocks(inks), freshBlocks(c.before));
    blocks.erase(blocks.begin() + c.first, blocks.begin() + c.first + c.removed);
    blocks.insert(blocks.begin() + c.first, c.with.begin(), c.with.end());
    QString after;
    for (std::size_t i = 0; i < blocks.size(); ++i) after += (i ? "\n" : "") + blocks[i];
    std::vector<int> asked;
    // The return value is one past the last block worked out. Each body fetch is recorded so the
    // count of re-read blocks can be checked.
    const int end = inks.edited(c.first, c.removed, int(c.with.size()), [&](int i) {
      asked.push_back(i);
      return blocks[std::size_t(i)];
    });
    EXPECT_EQ(keptBlocks(inks), freshBlocks(after));
    EXPECT_EQ(end, c.first + c.worked);
    // Bodies are fetched only for the blocks worked out, never for blocks left alone.
    EXPECT_EQ(int(asked.size()), c.worked);
  }
}

TEST(BlockInks, HookModeMarksSudoLinesAlone) {
  const std::vector<QString> blocks{"[Peer]", "sudo -n true\u2028logger sudo", "# sudo"};
  BlockInks inks(true);
  inks.load(3, bodiesOf(blocks));
  EXPECT_TRUE(inks.spans(0).empty());
  // A line ended by U+2028 keeps it in its body, as Syntax::lines has it.
  EXPECT_EQ(inks.spans(1),
            (std::vector<Syntax::Span>{{{0, 13}, Syntax::Ink::sudo()}, {{13, 11}, Syntax::Ink::sudo()}}));
  // In hook mode a comment line holding "sudo" is still marked as a whole line.
  EXPECT_EQ(inks.spans(2), (std::vector<Syntax::Span>{{{0, 6}, Syntax::Ink::sudo()}}));
  std::vector<QString> edited{"[Peer]", "PostUp = sudo x", "# sudo"};
  // Only the edited block needs working out, so the end is 1 + 1.
  EXPECT_EQ(inks.edited(1, 1, 1, bodiesOf(edited)), 2);
  EXPECT_EQ(inks.spans(1), (std::vector<Syntax::Span>{{{0, 15}, Syntax::Ink::sudo()}}));
}

TEST(EditorText, APasteIsTakenWhileTheTextStaysWithinItsBound) {
  const qsizetype largest = EditorText::largest;
  const EditorText half = loaded(QString(largest / 2, u'a'));
  struct Case {
    const char* what;
    int from, length;
    QString incoming;
    bool taken;
  };
  // Worked bytes: `half` holds largest/2 one-byte units, so largest/2 more makes exactly largest.
  // Likewise largest/4 two-byte units or largest/8 four-byte pairs add largest/2 bytes. Removing
  // largest/2 units makes room for largest bytes, while largest/6 + 1 three-byte units go past the
  // bound.
  const Case cases[] = {
      {"up to the bound exactly", 0, 0, QString(largest / 2, u'b'), true},
      {"one byte past it", 0, 0, QString(largest / 2 + 1, u'b'), false},
      {"in place of a selection that makes room", 0, int(largest / 2), QString(largest, u'b'), true},
      {"two bytes a unit", 10, 0, QString(largest / 4, QChar(0xE9)), true},
      {"two bytes a unit, one past", 10, 0, QString(largest / 4, QChar(0xE9)) + "x", false},
      {"four bytes a pair", 0, 0, QString::fromUcs4(U"\U0001F600").repeated(int(largest / 8)), true},
      {"three bytes a unit", 0, 0, QString(int(largest / 6) + 1, QChar(0x20AC)), false},
      {"far past it", 0, 0, QString(6 << 20, u'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(half.takes(c.from, c.length, c.incoming), c.taken) << c.what;
}

}  // namespace
