// Multi-line text pasted from the X clipboard into each of the app's
// editors, and every text box's paste read off the window's thread, from
// the clipboard and from the selection. The offscreen platform has no X
// clipboard, so this program starts an X server of its own (Xvfb, found at
// build time) and second copies of itself that own the clipboard there,
// and stops them by pid.

#include "account/privacy_editing.hpp"
#include "config/code_box.hpp"
#include "config/config_text_view.hpp"
#include "config/editor_text.hpp"
#include "config/import_body.hpp"
#include "controls/buttons.hpp"
#include "controls/refusal_card.hpp"
#include "fake_keeper.hpp"
#include "passphrase/passphrase_body.hpp"
#include "passphrase/passphrase_cards.hpp"
#include "passphrase/word_field.hpp"
#include "seams/timeline.hpp"
#include "tunnels/name_field.hpp"
#include "tunnels/policy_row.hpp"
#include "visual/paste_reader.hpp"
#include "x_clipboard_owner.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the other client offers: plain text of three lines, and rich forms
// that say something else, which no editor may take.
const QString offered = QStringLiteral("one.example\ntwo.example\nthree.example\n");

// A box made in its window.
struct Made {
  // The widget that takes the keys, and the one that takes the mouse.
  QWidget* keys;
  QWidget* mouse;
  // What the box took.
  std::function<QString()> text;
  // The words shown where the user pasted (the row's refusal card, the
  // editor's host, the box's line); empty when none.
  std::function<QString()> said;
};

// Every text box of the app a user types in, each in a window of its own
// beside a field to type in elsewhere.
struct Box {
  const char* name;
  std::function<Made(QWidget& window)> make;
  // What it takes of a paste of `text`.
  std::function<QString(const QString& text)> takes;
};

QString whole(const QString& text) { return text; }

const std::vector<Box>& everyBox() {
  static const std::vector<Box> boxes = {
      {"a tunnel's name box, in its policy row",
       [](QWidget& window) -> Made {
         static Motion::SteppedTimeline still;
         auto* row = new PolicyRow(PolicyEntry{}, false, nullptr, &window, still, Motion::Access{});
         row->setEntry(PolicyEntry{.id = "wg0", .label = "wg0", .interface = "wg0", .autoOn = false});
         row->model().appear();
         row->model().editAct();
         window.layout()->addWidget(row);
         NameField* field = row->nameField();
         return {field, field, [row] { return QString::fromStdString(row->model().label()); },
                 [row] { return row->refusalCard() ? row->refusalCard()->words() : QString(); }};
       },
       [](const QString& text) { return text.section(u'\n', 0, 0); }},
      {"a passphrase word box",
       [](QWidget& window) -> Made {
         auto spread = std::make_shared<QStringList>();
         auto said = std::make_shared<QString>();
         WordField::Binding binding;
         binding.spread = [spread](const std::vector<std::string>& parts) {
           for (const std::string& part : parts) spread->push_back(QString::fromStdString(part));
         };
         binding.refused = [said](const QString& words) { *said += words; };
         auto* field = new WordField(0, "word 1", false, std::move(binding));
         window.layout()->addWidget(field);
         return {field, field, [spread] { return spread->join(u' '); }, [said] { return *said; }};
       },
       [](const QString& text) { return text.simplified(); }},
      {"the draft card's code box",
       [](QWidget& window) -> Made {
         auto said = std::make_shared<QString>();
         auto* box = new CodeBox([](const QString&) {}, {}, [said](const QString& words) { *said += words; });
         window.layout()->addWidget(box);
         return {box, box->viewport(), [box] { return box->toPlainText(); }, [said] { return *said; }};
       },
       whole},
      {"the config editor",
       [](QWidget& window) -> Made {
         auto said = std::make_shared<QString>();
         ConfigTextView::Inputs in;
         in.setText = [](const QString&) {};
         in.tint = QColor(0x2563EB);
         in.refuse = [said](const QString& words) { *said += words; };
         auto* view = new ConfigTextView(in);
         window.layout()->addWidget(view);
         return {view->editor(), view->editor()->viewport(), [view] { return view->text(); }, [said] { return *said; }};
       },
       whole},
      {"a DNS privacy domain box, in its editor",
       [](QWidget& window) -> Made {
         auto* editing = new PrivacyEditing(
             PrivacyKind::offered(), PrivacyState::fresh(),
             [](const PrivacyState&) -> std::optional<std::string> { return std::nullopt; }, std::nullopt,
             PrivacyEditor::Hush{[] { return true; }, [] {}});
         window.layout()->addWidget(editing);
         DomainBox* box = editing->box(PrivacyEditor::List::allow);
         auto* refusal = editing->findChild<QLabel*>(QStringLiteral("refusal"));
         return {box, box->viewport(), [box] { return box->toPlainText(); },
                 [refusal] { return refusal->isVisibleTo(refusal->window()) ? refusal->text() : QString(); }};
       },
       whole},
  };
  return boxes;
}

// A box shown in its window with the keyboard's focus, and a field beside
// it to type in elsewhere.
struct Shown {
  QWidget window;
  QLineEdit* elsewhere;
  QWidget* keys;
  QWidget* mouse;
  std::function<QString()> text;
  std::function<QString()> said;

  explicit Shown(const Box& box) {
    new QVBoxLayout(&window);
    elsewhere = new QLineEdit(&window);
    window.layout()->addWidget(elsewhere);
    const Made made = box.make(window);
    keys = made.keys;
    mouse = made.mouse;
    text = made.text;
    said = made.said;
    window.resize(480, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    keys->setFocus(Qt::OtherFocusReason);
  }
};

// Plain text of three lines from another client that also offers rich
// forms: each box takes what it takes of the plain form, never the rich.
TEST(PasteFromX, MultiLineTextLandsPlainInEveryBox) {
  XClipboardOwner::Owner owner({"--own-clipboard"});
  ASSERT_FALSE(QGuiApplication::clipboard()->ownsClipboard()) << "the paste must come from another client";
  for (const Box& box : everyBox()) {
    SCOPED_TRACE(box.name);
    Shown shown(box);
    QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier);
    // Taken once the text has been read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.text().isEmpty(); }));
    EXPECT_EQ(shown.text().toStdString(), box.takes(offered).toStdString());
  }
}

// The config editor in a shown window, its caret after the first line.
struct ConfigEditor {
  QWidget window;
  ConfigTextView* view = nullptr;
  std::vector<QString> refusals;
  QString start = QStringLiteral("[Interface]\nAddress = 10.0.0.2/32\n");

  ConfigEditor() {
    new QVBoxLayout(&window);
    ConfigTextView::Inputs in;
    in.text = start;
    in.setText = [](const QString&) {};
    in.tint = QColor(0x2563EB);
    in.refuse = [this](const QString& words) { refusals.push_back(words); };
    view = new ConfigTextView(in);
    window.layout()->addWidget(view);
    window.resize(480, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    view->editor()->setFocus(Qt::OtherFocusReason);
    QTextCursor caret = view->editor()->textCursor();
    caret.setPosition(12);
    view->editor()->setTextCursor(caret);
  }
};

TEST(PasteFromX, ConfigEditorTakesTheReadTextAsOneUndoStep) {
  XClipboardOwner::Owner owner({"--own-xcb", "70000", "4096", "plain"});
  ConfigEditor editor;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.window));
  QTest::keyClick(editor.view->editor(), Qt::Key_V, Qt::ControlModifier);
  const QString pasted = QString::fromUtf8(XClipboardOwner::configText(70000));
  const QString expected = editor.start.left(12) + pasted + editor.start.mid(12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.view->text() != editor.start; }));
  EXPECT_EQ(editor.view->text().size(), expected.size());
  EXPECT_TRUE(editor.view->text() == expected);
  EXPECT_TRUE(editor.refusals.empty());
  QTest::keyClick(editor.view->editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(editor.view->text() == editor.start);
  QTest::keyClick(editor.view->editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(editor.view->text() == expected);
}

TEST(PasteFromX, ConfigEditorPastesAnotherCopysWholeLineAboveTheCaretsLine) {
  XClipboardOwner::Owner owner({"--own-clipboard-line"});
  ConfigEditor editor;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.window));
  QTextCursor caret = editor.view->editor()->textCursor();
  caret.setPosition(20);  // inside "Address = …"
  editor.view->editor()->setTextCursor(caret);
  QTest::keyClick(editor.view->editor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.view->text() != editor.start; }));
  EXPECT_EQ(editor.view->text().toStdString(), "[Interface]\nDNS = 1.1.1.1\nAddress = 10.0.0.2/32\n");
}

TEST(PasteFromX, ConfigEditorRefusesALargeClipboardWithItsWords) {
  XClipboardOwner::Owner owner({"--own-clipboard-bytes", "6000000"});
  ConfigEditor editor;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.window));
  QTest::keyClick(editor.view->editor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.refusals.empty(); }, 20000));
  EXPECT_EQ(editor.refusals, std::vector<QString>{EditorText::tooLarge});
  EXPECT_TRUE(editor.view->text() == editor.start);
}

TEST(PasteFromX, ConfigEditorDropsAReadTheTextChangedUnder) {
  XClipboardOwner::Owner owner({"--own-xcb", "300", "1048576", "plain"});
  ConfigEditor editor;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.window));
  QTest::keyClick(editor.view->editor(), Qt::Key_V, Qt::ControlModifier);
  // Typed before the read came back: the paste never lands, and the
  // typing stays.
  QTest::keyClick(editor.view->editor(), Qt::Key_X);
  const QString typed = editor.start.left(12) + u'x' + editor.start.mid(12);
  EXPECT_TRUE(editor.view->text() == typed);
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_TRUE(editor.view->text() == typed);
  EXPECT_TRUE(editor.refusals.empty());
}

// The owner holds back its answer. The paste key comes back at once and
// the window's thread goes on, a key typed elsewhere landing, with nothing
// read yet; the read is a worker's. Once the owner answers, the box takes
// the text.
TEST(PasteFromX, AnOwnerSlowToAnswerNeverHoldsTheWindowAndEveryBoxTakesItsText) {
  const QString served = QString::fromUtf8(XClipboardOwner::configText(300));
  for (const Box& box : everyBox()) {
    SCOPED_TRACE(box.name);
    XClipboardOwner::Owner owner({"--own-xcb", "300", "1048576", "held"});
    Shown shown(box);
    QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(shown.elsewhere, "on");
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.elsewhere->text(), "on");
    EXPECT_TRUE(shown.text().isEmpty());
    owner.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.text() == box.takes(served); }, 20000))
        << shown.text().left(80).toStdString();
  }
}

// The middle button's paste of what another client has selected goes the
// same road, from the primary selection.
TEST(PasteFromX, TheMiddleButtonPastesAnotherClientsSelectionIntoEveryBox) {
  const QString served = QString::fromUtf8(XClipboardOwner::configText(300));
  for (const Box& box : everyBox()) {
    SCOPED_TRACE(box.name);
    XClipboardOwner::Owner owner({"--own-xcb", "300", "1048576", "held"});
    Shown shown(box);
    ASSERT_FALSE(QGuiApplication::clipboard()->ownsSelection());
    QTest::mouseClick(shown.mouse, Qt::MiddleButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.text().isEmpty());
    owner.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.text() == box.takes(served); }, 20000))
        << shown.text().left(80).toStdString();
  }
}

// Six megabytes from a client that serves them as a Qt application does:
// a name box reads only the start of it and takes the first line.
TEST(PasteFromX, ANameBoxTakesTheFirstLineOfALargeClipboard) {
  XClipboardOwner::Owner owner({"--own-clipboard-bytes", "6000000"});
  Shown shown(everyBox().front());
  QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.text().isEmpty(); }, 20000));
  EXPECT_EQ(shown.text(), "[Peer]");
}

// The passphrase screen at `opening`, in a shown window beside a field to
// type in elsewhere.
struct PassphraseScreen {
  Motion::SteppedTimeline clock;
  QWidget window;
  QLineEdit* elsewhere;
  PassphraseBody* body;

  explicit PassphraseScreen(PassphraseStep opening) {
    auto* column = new QVBoxLayout(&window);
    elsewhere = new QLineEdit(&window);
    column->addWidget(elsewhere);
    body = new PassphraseBody({.keeper = nullptr,
                               .device = "this Mac",
                               .scanSays = {},
                               .required = false,
                               .opening = opening,
                               .close = {},
                               .unkept = {}},
                              &window, clock, std::nullopt, {},
                              Motion::Access{.reduceMotion = true, .reduceTransparency = false});
    column->addWidget(body);
    window.resize(520, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    clock.advance(0);
  }
};

// The passphrase screen's "Click to paste the link" card, over a slow
// owner: the window goes on while the owner holds back, and what it then
// serves, a config rather than a link, is refused in the card.
TEST(PasteFromX, ThePassphraseLinkCardNeverHoldsTheWindow) {
  XClipboardOwner::Owner owner({"--own-xcb", "300000", "1048576", "held"});
  PassphraseScreen screen(PassphraseStep::choosing);
  PassphraseBody* body = screen.body;
  Motion::SteppedTimeline& clock = screen.clock;
  QLineEdit* elsewhere = screen.elsewhere;
  const auto click = [&](QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    clock.advance(0);
    QCoreApplication::processEvents();
  };
  click(body->have());
  click(body->pasteCard()->row());
  QTest::keyClicks(elsewhere, "on");
  QCoreApplication::processEvents();
  EXPECT_EQ(elsewhere->text(), "on");
  EXPECT_FALSE(body->flow().refused());
  owner.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return body->flow().refused().has_value(); }, 20000));
  EXPECT_EQ(body->flow().refused()->toStdString(), "That is not a recovery passphrase link");
}

// The link cards' read (the passphrase screen's and the add-tunnel
// panel's "paste the link"): the window goes on while the owner holds back,
// and the start of a text past the bound comes, which is no link.
TEST(PasteFromX, ALinkCardsReadNeverHoldsTheWindow) {
  const QString served = QString::fromUtf8(XClipboardOwner::configText(300000));
  XClipboardOwner::Owner owner({"--own-xcb", "300000", "1048576", "held"});
  QWidget window;
  new QVBoxLayout(&window);
  auto* elsewhere = new QLineEdit(&window);
  window.layout()->addWidget(elsewhere);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  elsewhere->setFocus(Qt::OtherFocusReason);
  std::optional<PasteReader::Board> came;
  const PasteReader::TextRead read = PasteReader::textReader(&window, 1024);
  read([&](PasteReader::Board board) { came = std::move(board); });
  QTest::keyClicks(elsewhere, "on");
  QCoreApplication::processEvents();
  EXPECT_EQ(elsewhere->text(), "on");
  EXPECT_FALSE(came);
  owner.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return came.has_value(); }, 20000));
  ASSERT_TRUE(*came && **came);
  const QString text = ***came;
  // As much of its start as 1024 bytes hold, in whole characters.
  EXPECT_TRUE(served.startsWith(text));
  EXPECT_LE(PasteReader::utf8Bytes(text), 1024);
  EXPECT_GT(PasteReader::utf8Bytes(text), 1024 - 4);
}

// The timeline whose timer gives up on a read: stepped by the tests that
// wait out the patience, still for the rest.
Motion::SteppedTimeline& patienceClock() {
  static Motion::SteppedTimeline clock;
  return clock;
}

// Time passes on the patience's timeline until a read under way is given
// up on.
void waitOutThePatience() {
  QCoreApplication::processEvents();
  patienceClock().advance(2 * std::chrono::duration<double>(PasteReader::patience()).count());
}

// What a box holds: its text, its selection and caret, and how many steps
// undo and redo have.
template <class Edit>
QString documentState(const Edit* edit) {
  const QTextCursor caret = edit->textCursor();
  return QStringLiteral("%1|%2-%3|undo %4|redo %5")
      .arg(edit->toPlainText())
      .arg(caret.anchor())
      .arg(caret.position())
      .arg(edit->document()->availableUndoSteps())
      .arg(edit->document()->availableRedoSteps());
}

QString boxState(QWidget* keys) {
  if (auto* line = qobject_cast<QLineEdit*>(keys)) {
    return QStringLiteral("%1|%2-%3|undo %4|redo %5")
        .arg(line->text())
        .arg(line->selectionStart())
        .arg(line->cursorPosition())
        .arg(int(line->isUndoAvailable()))
        .arg(int(line->isRedoAvailable()));
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(keys)) return documentState(plain);
  if (auto* rich = qobject_cast<QTextEdit*>(keys)) return documentState(rich);
  ADD_FAILURE() << "a box of no known kind";
  return {};
}

// What `box` holds once "ab" has been typed and selected, and undone.
QString typedThenUndone(const Box& box) {
  Shown shown(box);
  QTest::keyClicks(shown.keys, "ab");
  QTest::keyClick(shown.keys, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(shown.keys, Qt::Key_Z, Qt::ControlModifier);
  return boxState(shown.keys);
}

// The ways a paste cannot be read. The owner offers an INCR text of 3000
// bytes in chunks of 1000, which every box has room for.
struct Failure {
  const char* what;
  const char* manner;
  // Every client slot of the display taken once the owner has its own.
  bool crowded;
  // Only the patience running out ends the read.
  bool outwaited;
};

const Failure failures[] = {
    {"no connection for the reader", "plain", true, false},
    {"the connection cut mid-transfer", "cuts", false, false},
    {"an owner that dies mid-transfer", "dies", false, false},
    {"an owner that never answers", "silent", false, true},
    {"an owner that trickles past the patience", "trickles", false, true},
};

// The gestures that paste: the paste key, from the clipboard, and the
// middle button, from the selection.
const std::pair<const char*, std::function<void(const Shown&)>> gestures[] = {
    {"the paste key", [](const Shown& shown) { QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier); }},
    {"the middle button",
     [](const Shown& shown) { QTest::mouseClick(shown.mouse, Qt::MiddleButton, {}, QPoint(10, 10)); }},
};

// A paste that cannot be read, however it fails and by whichever gesture:
// the box says so where the user pasted, once, and nothing in it changes,
// neither the text nor the selection nor what undo would do. Nothing is
// read on the window's thread in its place.
TEST(PasteFromX, APasteThatCannotBeReadSaysSoWhereItWasPastedAndChangesNothing) {
  for (const Failure& failure : failures) {
    for (const auto& [gesture, paste] : gestures) {
      for (const Box& box : everyBox()) {
        SCOPED_TRACE(std::string(box.name) + ", " + failure.what + ", " + gesture);
        Shown shown(box);
        QTest::keyClicks(shown.keys, "ab");
        QTest::keyClick(shown.keys, Qt::Key_A, Qt::ControlModifier);
        // Taking the selection and the clipboard from the app, whose own
        // selection the box's would be.
        XClipboardOwner::Owner owner({"--own-xcb", "3000", "1000", failure.manner});
        ASSERT_TRUE(QTest::qWaitFor([] {
          const QClipboard* clipboard = QGuiApplication::clipboard();
          return !clipboard->ownsSelection() && !clipboard->ownsClipboard();
        }));
        const QString before = boxState(shown.keys);
        ASSERT_TRUE(shown.said().isEmpty()) << shown.said().toStdString();
        std::optional<XClipboardOwner::Crowd> crowd;
        if (failure.crowded) crowd.emplace(XClipboardOwner::display());
        paste(shown);
        if (failure.outwaited) {
          QCoreApplication::processEvents();
          EXPECT_TRUE(shown.said().isEmpty());
          waitOutThePatience();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.said().isEmpty(); }));
        EXPECT_EQ(shown.said().toStdString(), PasteReader::unreadable.toStdString());
        EXPECT_EQ(boxState(shown.keys).toStdString(), before.toStdString());
        // Undo takes back the typing, as in a box that was never pasted in.
        QTest::keyClick(shown.keys, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(boxState(shown.keys).toStdString(), typedThenUndone(box).toStdString());
      }
    }
  }
}

// A read given up on at the patience's end stays given up: the owner then
// serving the rest of its text lands nothing.
TEST(PasteFromX, AReadGivenUpOnNeverLandsLater) {
  XClipboardOwner::Owner owner({"--own-xcb", "3000", "1000", "trickles"});
  ConfigEditor editor;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.window));
  QTest::keyClick(editor.view->editor(), Qt::Key_V, Qt::ControlModifier);
  waitOutThePatience();
  ASSERT_EQ(editor.refusals, std::vector<QString>{PasteReader::unreadable});
  owner.release();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_TRUE(editor.view->text() == editor.start);
  EXPECT_EQ(editor.refusals.size(), 1u);
}

// The two "paste the link" cards, the passphrase screen's and the
// add-tunnel panel's, say in their title that a paste could not be read,
// however it failed.
TEST(PasteFromX, TheLinkCardsSayAPasteThatCannotBeRead) {
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    {
      XClipboardOwner::Owner owner({"--own-xcb", "3000", "1000", failure.manner});
      PassphraseScreen screen(PassphraseStep::entering);
      std::optional<XClipboardOwner::Crowd> crowd;
      if (failure.crowded) crowd.emplace(XClipboardOwner::display());
      screen.body->flow().pastePressed();
      if (failure.outwaited) waitOutThePatience();
      EXPECT_TRUE(QTest::qWaitFor([&] { return screen.body->flow().refused().has_value(); }));
      EXPECT_EQ(screen.body->flow().refused().value_or("").toStdString(), PasteReader::unreadable.toStdString());
      EXPECT_EQ(PassphraseLook::pasteCard(screen.body->flow()).title.toStdString(),
                PasteReader::unreadable.toStdString());
      EXPECT_FALSE(screen.body->flow().detected());
      EXPECT_FALSE(screen.body->flow().pasted());
    }
    {
      XClipboardOwner::Owner owner({"--own-xcb", "3000", "1000", failure.manner});
      importing::FakeKeeper store;
      Motion::SteppedTimeline timeline;
      auto model = ImportModel::make({store, "this Mac", {}, {}, true, timeline, ImportBody::desktopPasteboard()});
      std::optional<XClipboardOwner::Crowd> crowd;
      if (failure.crowded) crowd.emplace(XClipboardOwner::display());
      model->takePasted();
      if (failure.outwaited) waitOutThePatience();
      EXPECT_TRUE(QTest::qWaitFor([&] { return model->pasteTitle() != "Click to paste the link"; }));
      EXPECT_EQ(model->pasteTitle(), PasteReader::unreadable.toStdString());
      EXPECT_EQ(model->showing(), ImportModel::Showing::choices);
    }
  }
}

// A box that goes while its read is under way is left alone, whether it
// goes before its worker has the text or once the answer waits to be
// handed over; the patience's end touches it no more.
TEST(PasteFromX, ABoxGoneWhileItsReadIsUnderWayIsLeftAlone) {
  for (const Box& box : everyBox()) {
    for (const bool answered : {false, true}) {
      SCOPED_TRACE(std::string(box.name) + (answered ? ", its answer waiting" : ", its read under way"));
      XClipboardOwner::Owner owner({"--own-xcb", "300", "1048576", "held"});
      auto shown = std::make_unique<Shown>(box);
      QTest::keyClick(shown->keys, Qt::Key_V, Qt::ControlModifier);
      if (answered) {
        owner.release();
        QThreadPool::globalInstance()->waitForDone();
      }
      shown.reset();
      owner.release();
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      waitOutThePatience();
    }
  }
}

// A second paste asked for before the first one's read has ended: only
// the second lands, once, whether the first's owner then serves it or goes
// mid-transfer; neither what the first would have brought nor its failure
// shows.
TEST(PasteFromX, ALaterPasteBeforeAnEarliersReadEndsIsTheOnlyOneToLand) {
  const QString served = QString::fromUtf8(XClipboardOwner::configText(300));
  for (const Box& box : everyBox()) {
    SCOPED_TRACE(box.name);
    {
      XClipboardOwner::Owner owner({"--own-xcb", "300", "1048576", "held"});
      Shown shown(box);
      QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier);
      QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier);
      owner.release();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.text().isEmpty(); }));
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      EXPECT_EQ(shown.text().toStdString(), box.takes(served).toStdString());
      EXPECT_TRUE(shown.said().isEmpty());
    }
    {
      auto first = std::make_unique<XClipboardOwner::Owner>(
          std::vector<std::string>{"--own-xcb", "3000", "1000", "trickles"});
      Shown shown(box);
      QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier);
      // Another program takes the clipboard; the first owner, losing it,
      // ends mid-transfer.
      XClipboardOwner::Owner second({"--own-xcb", "300", "1048576", "plain"});
      QTest::keyClick(shown.keys, Qt::Key_V, Qt::ControlModifier);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.text().isEmpty(); }));
      first.reset();
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      waitOutThePatience();
      EXPECT_EQ(shown.text().toStdString(), box.takes(served).toStdString());
      EXPECT_TRUE(shown.said().isEmpty()) << shown.said().toStdString();
    }
  }
}

// The second copy: owns the clipboard with the offered text until stopped.
int ownClipboard(int argc, char** argv) {
  auto* data = new QMimeData;
  data->setText(offered);
  data->setHtml(QStringLiteral("<b>rich</b>"));
  data->setData(QStringLiteral("text/markdown"), QByteArray("**markdown**"));
  return XClipboardOwner::ownWithQt(argc, argv, data);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::strcmp(argv[1], "--own-clipboard") == 0) return ownClipboard(argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "--own-clipboard-bytes") == 0) {
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(XClipboardOwner::configText(std::atoll(argv[2]))));
    return XClipboardOwner::ownWithQt(argc, argv, data);
  }
  if (argc > 1 && std::strcmp(argv[1], "--own-clipboard-line") == 0) {
    auto* data = new QMimeData;
    data->setText(QStringLiteral("DNS = 1.1.1.1\n"));
    data->setData(ConfigTextView::lineType, QByteArray());
    return XClipboardOwner::ownWithQt(argc, argv, data);
  }
  if (argc > 4 && std::strcmp(argv[1], "--own-xcb") == 0) {
    const auto manner = std::strcmp(argv[4], "silent") == 0        ? XClipboardOwner::Manner::silent
                        : std::strcmp(argv[4], "unannounced") == 0 ? XClipboardOwner::Manner::unannounced
                        : std::strcmp(argv[4], "held") == 0        ? XClipboardOwner::Manner::held
                        : std::strcmp(argv[4], "trickles") == 0    ? XClipboardOwner::Manner::trickles
                        : std::strcmp(argv[4], "dies") == 0        ? XClipboardOwner::Manner::dies
                        : std::strcmp(argv[4], "cuts") == 0        ? XClipboardOwner::Manner::cuts
                                                                   : XClipboardOwner::Manner::plain;
    return XClipboardOwner::ownWithXcb(XClipboardOwner::configText(std::atoll(argv[2])),
                                       std::size_t(std::atoll(argv[3])), manner);
  }
  ::testing::InitGoogleTest(&argc, argv);
  XClipboardOwner::Server server(BRAMBLECOT_XVFB);
  QApplication app(argc, argv);
  // An owner held back on purpose is waited for however long the machine
  // takes to get to its release; the patience runs out only when a test
  // steps its timeline.
  PasteReader::setPatience(20s);
  PasteReader::setTimeline(&patienceClock());
  return RUN_ALL_TESTS();
}
