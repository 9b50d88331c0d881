// The config editing sheet's widget over a store held in memory: it draws
// the model and forwards presses, keys and typing.

#include "config/config_editing_view.hpp"
#include "config/config_text_view.hpp"
#include "controls/copy_buttons.hpp"
#include "controls/refusal_card.hpp"
#include "visual/memory_board.hpp"
#include "visual/testing/test_application.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextEdit>

namespace {

using Side = ConfigEditing::Side;
using Text = ConfigEditing::Store::Text;

using looptest::testApp;

// The two texts differ only in their PrivateKey value, so the copy test can tell which side's file
// reached the board.
const QString here = QStringLiteral("[Interface]\nPrivateKey = here\n");
const QString far = QStringLiteral("[Interface]\nPrivateKey = far\n");

// A store that answers at once from these texts and records what it is
// asked to write.
struct Files {
  // These are the texts that store() serves. The tests can change them before the view reads.
  QString local = here;
  QString remote = far;
  QString hooks = QStringLiteral("PreUp = a\n");
  // Every text passed to writeConfig or writeHooks, in call order.
  std::vector<std::string> written;

  ConfigEditing::Store store() {
    ConfigEditing::Store s;
    // Answers during the call, picking the far side's text when `remote` is set, so a read
    // finishes before the view's constructor returns.
    s.config = [this](bool remote, std::function<void(Text)> done) {
      done((remote ? this->remote : local).toStdString());
    };
    s.writeConfig = [this](std::string text, bool, std::function<void(ConfigEditing::Store::Written)> done) {
      written.push_back(text);
      done(std::nullopt);
    };
    s.hooks = [this](std::function<void(Text)> done) { done(hooks.toStdString()); };
    s.writeHooks = [this](std::string text, std::function<void(ConfigEditing::Store::Written)> done) {
      written.push_back(text);
      done(std::nullopt);
    };
    return s;
  }
};

// One sheet view on a tunnel named wg4. It counts how many times the row closes it, and it copies
// into an in-memory board whose timing runs on a stepped timeline.
struct EditingSheet {
  QApplication& application = testApp();
  Files files;
  PlatformPasteboard::MemoryBoard board;
  Motion::SteppedTimeline timeline;
  int closes = 0;
  std::unique_ptr<ConfigEditingView> view;

  explicit EditingSheet(bool purchased) {
    Proto::TunnelState tunnel;
    tunnel.name = "wg4";
    // Setting issued makes the tunnel purchased. The view then shows hook switches and editors and
    // no side picker or copy disc (test at 724).
    if (purchased) tunnel.issued = Proto::Issued{};
    view = std::make_unique<ConfigEditingView>(files.store(), tunnel, std::vector<Syntax::Clash>{},
                                               ConfigEditing::Row{[this] { ++closes; }, {}, {}}, nullptr, timeline,
                                               CopyOutside{&board, &timeline, [] {}});
    view->resize(580, 520);
    view->show();
    QApplication::processEvents();
  }
  ConfigEditing& model() { return view->model(); }
};

// For each side, the side is picked by a click, then the copy disc is pressed, which must put that
// side's text on the board marked hidden. After 60 plus 60 timeline steps the copy is cleared, but
// only if nothing else wrote to the board in between.
TEST(ConfigEditingView, BothConfigDiscsCopyConcealedAndTheCopyIsClearedAfterTwoMinutesOnlyIfUnchanged) {
  for (Side side : ConfigEditing::sides) {
    for (bool changedSince : {false, true}) {
      EditingSheet sheet(false);
      QTest::mouseClick(sheet.view->picker(), Qt::LeftButton, {}, QPoint(side == Side::local ? 20 : 140, 10));
      ASSERT_EQ(sheet.model().side(), side);
      EXPECT_EQ(sheet.view->picker()->picked(), side == Side::local ? 0 : 1);
      EXPECT_EQ(sheet.view->copyDisc()->accessibleName(),
                side == Side::local ? "Copy this file" : "Copy the far side's file");
      QTest::mouseClick(sheet.view->copyDisc(), Qt::LeftButton, {}, sheet.view->copyDisc()->disc().center().toPoint());
      EXPECT_EQ(sheet.board.content, side == Side::local ? here : far);
      EXPECT_TRUE(sheet.board.hidden);
      EXPECT_EQ(sheet.view->copyDisc()->accessibleName(), "Copied");
      sheet.timeline.advance(60);
      // A write from elsewhere at the halfway mark replaces the content, so the later clear finds
      // a different text and leaves it.
      if (changedSince) sheet.board.write("elsewhere", false);
      sheet.timeline.advance(60);
      EXPECT_EQ(sheet.board.content, changedSince ? std::optional<QString>("elsewhere") : std::nullopt);
    }
  }
}

TEST(ConfigEditingView, EachSideGetsAnEditorOfItsOwnAndTypingMakesTheSheetUnsaved) {
  EditingSheet sheet(false);
  ConfigTextView* local = sheet.view->fileEditor();
  ASSERT_TRUE(local);
  EXPECT_EQ(local->text(), here);
  EXPECT_EQ(sheet.view->saveButton()->text(), "Save");
  EXPECT_FALSE(sheet.view->saveButton()->isEnabled());

  sheet.model().edit(Side::local, here + "# x\n");
  EXPECT_EQ(sheet.view->saveButton()->text(), QStringLiteral("Save\u2026"));
  EXPECT_TRUE(sheet.view->saveButton()->isEnabled());
  // Advances by settles so the wash animation has finished before its level is read: 1 for the
  // unsaved local side.
  sheet.timeline.advance(ConfigEditing::settles);
  EXPECT_EQ(sheet.view->washLevel(), 1);

  // The far side is unchanged, so its editor shows far, Save is disabled and the wash falls back
  // to 0.
  sheet.model().pick(Side::remote);
  EXPECT_NE(sheet.view->fileEditor(), nullptr);
  EXPECT_EQ(sheet.view->fileEditor()->text(), far);
  EXPECT_FALSE(sheet.view->saveButton()->isEnabled());
  sheet.timeline.advance(ConfigEditing::settles);
  EXPECT_EQ(sheet.view->washLevel(), 0);

  sheet.model().pick(Side::local);
  // Only the shown side's edit is written, and the button goes back to plain "Save" once the write
  // answers.
  QTest::mouseClick(sheet.view->saveButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.files.written, std::vector<std::string>{(here + "# x\n").toStdString()});
  EXPECT_EQ(sheet.view->saveButton()->text(), "Save");
}

// The same Escape path must close the sheet from a file editor and from a hook editor (index 2).
TEST(ConfigEditingView, EscapeInAnEditorClosesTheSheet) {
  for (bool purchased : {false, true}) {
    EditingSheet sheet(purchased);
    ConfigTextView* editor = purchased ? sheet.view->hookEditor(2) : sheet.view->fileEditor();
    ASSERT_TRUE(editor);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor->editor(), &escape);
    EXPECT_EQ(sheet.closes, 1) << purchased;
  }
}

// The stored hooks are "PreUp = a\n", so switch 0 starts on and the empty PostUp switch starts
// off.
TEST(ConfigEditingView, HookSwitchesAskTheModelAndFollowIt) {
  EditingSheet sheet(true);
  EXPECT_FALSE(sheet.view->picker());
  EXPECT_FALSE(sheet.view->copyDisc());
  SmallSwitch* preUp = sheet.view->hookSwitch(0);
  ASSERT_TRUE(preUp);
  EXPECT_TRUE(preUp->on());
  EXPECT_FALSE(sheet.view->hookSwitch(1)->on());
  EXPECT_EQ(sheet.view->hookEditor(0)->text(), "a");

  QTest::mouseClick(preUp, Qt::LeftButton);
  EXPECT_FALSE(sheet.model().hooks()->armed[0]);
  EXPECT_FALSE(preUp->on());
  EXPECT_EQ(sheet.view->saveButton()->text(), QStringLiteral("Save\u2026"));
  // A switch set by hand is put back to what the model holds.
  preUp->setOn(true);
  // Any change to the model redraws every switch from the model, which undoes the setOn(true) made
  // by hand.
  sheet.model().editHook(1, "b");
  EXPECT_FALSE(preUp->on());

  QTest::mouseClick(sheet.view->saveButton(), Qt::LeftButton);
  // Both hooks are disarmed when saved: PreUp by the click and PostUp because it was never
  // switched on. So both lines are written with a leading "# ".
  EXPECT_EQ(sheet.files.written, std::vector<std::string>{"# PreUp = a\n# PostUp = b\n"});
}

TEST(ConfigEditingView, RefusalCardShowsTheWordsAndItsDismissClearsThem) {
  EditingSheet sheet(false);
  sheet.files.written.clear();
  // A refusal arrives from a write the store turns down.
  ConfigEditing::Store refusing = sheet.files.store();
  // This store refuses every config write with "no room". The view shows those words on its
  // refusal card.
  refusing.writeConfig = [](std::string, bool, std::function<void(ConfigEditing::Store::Written)> done) {
    done(std::string("no room"));
  };
  Proto::TunnelState tunnel;
  tunnel.name = "wg4";
  // Built without the CopyOutside argument. The test only needs the refusal path.
  ConfigEditingView view(refusing, tunnel, {}, {}, nullptr, sheet.timeline);
  view.show();
  QApplication::processEvents();
  view.model().edit(Side::local, "x");
  view.model().save();
  ASSERT_TRUE(view.refusalCard());
  EXPECT_EQ(view.refusalCard()->words(), "no room");
  // The click goes to the centre of the close button's own rect, so it lands on the button and not
  // the card.
  QTest::mouseClick(view.refusalCard()->closeButton(), Qt::LeftButton, {},
                    view.refusalCard()->closeButton()->rect().center());
  EXPECT_FALSE(view.model().refused());
  EXPECT_FALSE(view.refusalCard());
}

}  // namespace
