// The Settings pane on the offscreen platform: what it shows with no, one
// and several accounts, the removal and refusal alerts, the account code's
// swap and Escape.

#include "settings-update/settings_pane.hpp"

#include "daemon_fake.hpp"
#include "memory_store.hpp"
#include "passphrase/account_code_body.hpp"
#include "passphrase/code_square.hpp"
#include "controls/looks.hpp"
#include "visual/card_view.hpp"
#include "visual/fade.hpp"
#include "visual/focus_ring.hpp"
#include "visual/testing/event_loop_waits.hpp"
#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using looptest::spinUntil;

// testApp makes sure an application exists. Keys posts its work to the Qt event loop, so spinUntil
// has to pump events until the accounts are known. Harness mode keeps the CLI tile off the disk,
// and WA_DontShowOnScreen lets show() lay out and mark widgets visible without putting a window on
// screen. resized counts each request to refit the window, and the stepped timeline moves only
// when a test advances it.
class SettingsPaneTest : public ::testing::Test {
 protected:
  void SetUp() override { looptest::testApp(); }
  SettingsPane& open(const std::vector<std::string>& held) {
    for (const auto& id : held) {
      shelf->put(items::held(id), "");
      shelf->put(items::key(id), std::string(32, '\x01'));
    }
    keys = std::make_unique<Keys>(
        nullptr, std::make_unique<MemoryStore>(shelf),
        [](std::function<void()> job) { QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection); },
        [](std::string_view) {});
    EXPECT_TRUE(spinUntil([&] { return keys->accountsKnown(); }));
    SettingsModel::Seams seams;
    seams.harness = true;
    pane = std::make_unique<SettingsPane>(*keys, desk, defaults, seams, nullptr, timeline);
    pane->resized = [this] { ++resizes; };
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->show();
    return *pane;
  }
  QStringList removeTitles() const {
    QStringList out;
    for (auto* button : pane->removeButtons()) out << button->text();
    return out;
  }

  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  std::unique_ptr<Keys> keys;
  DaemonFake desk;
  MemoryDefaults defaults;
  Motion::SteppedTimeline timeline;
  std::unique_ptr<SettingsPane> pane;
  int resizes = 0;
};

// The pane is fixed at 452 wide. The disabled code tile swallows the click, so the model never
// turns to the code.
TEST_F(SettingsPaneTest, WithoutAccountsTheNoteAndADimmedTileThatIgnoresClicks) {
  open({});
  EXPECT_EQ(pane->width(), 452);
  EXPECT_EQ(pane->passphraseNote()->text(), "This Mac holds none.");
  EXPECT_TRUE(pane->removeButtons().empty());
  EXPECT_EQ(pane->codeTile()->text(), "Add passphrase to another device");
  EXPECT_FALSE(pane->codeTile()->isEnabled());
  QTest::mouseClick(pane->codeTile(), Qt::LeftButton, {}, pane->codeTile()->rect().center());
  EXPECT_FALSE(pane->model().showingCode());
  EXPECT_EQ(pane->cliTile()->text(), "Install bramblecot CLI") << "harness mode";
}

// All titles share one scale, and each title's advance at that scale, plus the padding on both
// sides, must fit the button's width; 0.5 allows for rounding a fractional advance.
TEST_F(SettingsPaneTest, RemoveTitlesStandWholeWithinTheButtonsPaddingAtOneSize) {
  // Wide letters: in a wide system font the titles outgrow the card.
  open({"MWMWMMWMWMMWMWMMWMWMMWMWMMWMWMWM", "WWWWWMMMMMWWWWWMMMMMWWWWWMMMMMWW", "ABCDEFGHIJKL"});
  const std::vector<CTA*> removes = pane->removeButtons();
  ASSERT_EQ(removes.size(), 3u);
  // Buttons are laid out after the event loop runs, so their width starts at zero.
  ASSERT_TRUE(spinUntil([&] { return removes.front()->width() > 0; }));
  QCoreApplication::processEvents();
  for (CTA* button : removes) {
    EXPECT_EQ(button->titleScale(), removes.front()->titleScale()) << button->text().toStdString();
    QFont font = Theme::cta();
    if (button->titleScale() < 1) font.setPointSizeF(font.pointSizeF() * button->titleScale());
    const double title = QFontMetricsF(font).horizontalAdvance(button->text());
    EXPECT_LE(title + 2 * CtaLook::padding, button->width() + 0.5)
        << button->text().toStdString() << " at " << button->titleScale();
  }
}

// The 32-character id is shown as its first five and last five characters around an ellipsis,
// while the 12-character id stays whole. The 32-character id's button comes first although that id
// was held second.
TEST_F(SettingsPaneTest, IdsOfTwelveAreWholeAndLongerOnesElided) {
  open({"ABCDEFGHIJKL", "0123456789ABCDEFGHIJKLMNOPQRSTUV"});
  EXPECT_EQ(pane->passphraseNote()->text(), QString::fromUtf8("Forget this Mac\u2019s copy and ask for one again."));
  EXPECT_EQ(removeTitles(), (QStringList{QString::fromUtf8("Remove 01234\u2026RSTUV from this Mac\u2026"),
                                         QString::fromUtf8("Remove ABCDEFGHIJKL from this Mac\u2026")}));
}

// The alert's buttons are sorted before comparing, so their on-screen order does not matter. After
// Remove is clicked, the forget goes through the event loop, so both the store and the pane are
// waited on.
TEST_F(SettingsPaneTest, RemovingTheOnlyAccountAsksFirstThenForgets) {
  open({"0123456789ABCDEFGHIJKLMNOPQRSTUV"});
  ASSERT_EQ(pane->removeButtons().size(), 1u);
  pane->removeButtons()[0]->click();
  QMessageBox* alert = pane->alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), QString::fromUtf8("Remove 01234\u2026RSTUV from this Mac?"));
  EXPECT_TRUE(alert->informativeText().startsWith(
      "This Mac forgets its copy, and asks for a passphrase again before it does anything else. It deletes nothing"));
  QStringList buttons;
  for (auto* button : alert->buttons()) buttons << button->text();
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Cancel", "Remove"}));
  QPushButton* remove = nullptr;
  for (auto* button : alert->buttons())
    if (button->text() == "Remove") remove = static_cast<QPushButton*>(button);
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_TRUE(spinUntil([&] { return keys->accounts().empty(); }));
  EXPECT_TRUE(spinUntil([&] { return pane->removeButtons().empty(); }));
  EXPECT_EQ(pane->passphraseNote()->text(), "This Mac holds none.");
}

// One Return (or Escape) in the removal alert must not forget the account:
// the cancel button is the default of a destructive alert.
TEST_F(SettingsPaneTest, ReturnOrEscapeInTheRemovalAlertKeepsTheAccount) {
  // Each key gets a freshly opened pane, and both are reset at the end of the loop so the next
  // open builds new ones. The shelf is kept, but it still holds the account because nothing was
  // forgotten.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    open({"0123456789ABCDEFGHIJKLMNOPQRSTUV"});
    pane->removeButtons()[0]->click();
    QMessageBox* alert = pane->alert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(alert->isVisible());
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
    QTest::keyClick(alert, key);
    // The alert closes on its own event, so its closing is waited for before the forgetting state
    // is checked.
    EXPECT_TRUE(spinUntil([&] { return pane->alert() == nullptr; })) << key;
    EXPECT_EQ(pane->model().forgetting(), std::nullopt) << key;
    // Let a forget, had one started, reach the store before looking.
    QCoreApplication::processEvents();
    EXPECT_EQ(keys->accounts(), std::vector<std::string>{"0123456789ABCDEFGHIJKLMNOPQRSTUV"}) << key;
    EXPECT_EQ(pane->removeButtons().size(), 1u) << key;
    pane.reset();
    keys.reset();
  }
}

// At the window's own size every Remove button is whole and answers the
// mouse and the keyboard, with one account and with several.
TEST_F(SettingsPaneTest, EachAccountIsRemovedByMouseAndByKeyboardAtTheWindowsSize) {
  for (const std::vector<std::string>& held :
       {std::vector<std::string>{"0123456789ABCDEFGHIJKLMNOPQRSTUV"},
        std::vector<std::string>{"ABCDEFGHIJKL", "0123456789ABCDEFGHIJKLMNOPQRSTUV", "ZYXWVUTSRQPONMLK"}}) {
    for (const bool byKeyboard : {false, true}) {
      SCOPED_TRACE(testing::Message() << held.size() << " held, " << (byKeyboard ? "keyboard" : "mouse"));
      // The shelf is replaced too, so an account removed in the previous run neither returns nor
      // lingers.
      pane.reset();
      keys.reset();
      shelf = std::make_shared<MemoryShelf>();
      open(held);
      pane->resize(pane->sizeHint());
      // Laid through: each layout's request reaches the next one down.
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      const QRect inside = pane->rect();
      // Each Remove button must lie wholly inside the pane, be at least as tall as its size hint,
      // and be at least as wide as its text.
      for (auto* button : pane->removeButtons()) {
        const QRect frame(button->mapTo(pane.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(inside.contains(frame)) << button->text().toStdString();
        EXPECT_GE(button->height(), button->sizeHint().height()) << button->text().toStdString();
        EXPECT_GE(button->width(), QFontMetrics(button->font()).horizontalAdvance(button->text()))
            << button->text().toStdString();
      }
      // Nothing in the pane is cut short: every label has the room its text asks.
      for (auto* label : pane->sections()->findChildren<QLabel*>()) {
        // Hidden labels are skipped, and so are wrapping ones, since a wrapped label may rightly
        // be narrower than its one-line hint.
        if (!label->isVisibleTo(pane.get()) || label->wordWrap()) continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
      }
      auto* last = pane->removeButtons().back();
      const std::string id = held.back();
      if (byKeyboard) {
        QApplication::setActiveWindow(pane.get());
        pane->setFocus();
        // Up to 40 Tabs are sent to whatever holds focus, or to the pane if nothing does, until
        // focus lands on the last Remove button.
        for (int i = 0; i < 40 && QApplication::focusWidget() != last; ++i)
          QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pane.get(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), last) << "Tab reaches the last Remove button";
        QTest::keyClick(last, Qt::Key_Space);
      } else {
        QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
      }
      ASSERT_NE(pane->alert(), nullptr);
      QPushButton* remove = nullptr;
      for (auto* button : pane->alert()->buttons())
        if (button->text() == "Remove") remove = static_cast<QPushButton*>(button);
      ASSERT_NE(remove, nullptr);
      if (byKeyboard) {
        remove->setFocus();
        QTest::keyClick(remove, Qt::Key_Space);
      } else {
        QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
      }
      // Exactly one account is gone, and it is the one whose button was pressed.
      EXPECT_TRUE(spinUntil([&] { return keys->accounts().size() == held.size() - 1; }));
      EXPECT_EQ(std::count(keys->accounts().begin(), keys->accounts().end(), id), 0);
    }
  }
}

// The accounts arrive after the window was fitted, or one goes: the card's
// height changes, so the host is asked to fit the window again.
TEST_F(SettingsPaneTest, ANewListOfAccountsRefitsTheWindow) {
  // The account is forgotten through Keys directly rather than the pane, so the refit can only
  // come from the pane seeing the new list.
  open({"ABCDEFGHIJKL", "ZYXWVUTSRQPONMLK"});
  QApplication::processEvents();
  const int before = resizes;
  bool done = false;
  keys->forgetAccount("ABCDEFGHIJKL", [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done && keys->accounts().size() == 1; }));
  EXPECT_TRUE(spinUntil([&] { return resizes > before; }));
  EXPECT_EQ(pane->removeButtons().size(), 1u);
}

// Walked by keyboard: every stop is a control on screen with the ring
// around it, and Return on the account-code tile turns to the code.
TEST_F(SettingsPaneTest, TabWalksTheVisibleControlsWithARingAndReturnPresses) {
  // The walk stops when focus comes back to the first stop or leaves every widget, or after 40
  // Tabs. At each stop that FocusRing::rings accepts, the ring must sit on that widget with its
  // overlay visible.
  FocusRing ring([] { return ColorScheme::light; });
  open({"ABCDEFGHIJKL"});
  pane->resize(452, 745);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QApplication::setActiveWindow(pane.get());
  pane->setFocus();
  std::vector<QWidget*> stops;
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pane.get(), Qt::Key_Tab);
    QWidget* at = QApplication::focusWidget();
    if (!at || (!stops.empty() && at == stops.front())) break;
    stops.push_back(at);
    EXPECT_TRUE(at->isVisibleTo(pane.get())) << at->metaObject()->className();
    if (FocusRing::rings(at)) {
      EXPECT_EQ(ring.ringed(), at) << at->metaObject()->className();
      ASSERT_NE(ring.overlay(), nullptr);
      EXPECT_TRUE(ring.overlay()->isVisible());
    }
  }
  ASSERT_NE(std::find(stops.begin(), stops.end(), pane->codeTile()), stops.end());
  EXPECT_NE(std::find(stops.begin(), stops.end(), pane->removeButtons().front()), stops.end());
  pane->codeTile()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(pane->codeTile(), Qt::Key_Return);
  EXPECT_TRUE(pane->model().showingCode());
}

// The account code with its wrapped paragraph, laid at the pane's own
// size: the stack that holds it is as tall as the code at the stack's
// width, and nothing of the code lies past the pane.
TEST_F(SettingsPaneTest, TheAccountCodeIsLaidWholeAtThePanesSize) {
  // The timeline is advanced by one so the swap to the code completes before the pane is sized to
  // its hint. The stack must be at least as tall as the code asks at the stack's width, and every
  // visible, non-empty child of the code must lie inside the pane.
  open({"ABCDEFGHIJKL", "0123456789ABCDEFGHIJKLMNOPQRSTUV", "ZYXWVUTSRQPONMLK"});
  pane->codeTile()->click();
  ASSERT_TRUE(pane->model().showingCode());
  timeline.advance(1);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  pane->resize(pane->sizeHint());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QWidget* code = pane->code();
  QWidget* stack = code->parentWidget();
  EXPECT_GE(stack->height(), code->heightForWidth(stack->width()));
  for (QWidget* each : code->findChildren<QWidget*>()) {
    if (!each->isVisibleTo(pane.get()) || each->size().isEmpty()) continue;
    const QRect frame(each->mapTo(pane.get(), QPoint(0, 0)), each->size());
    EXPECT_TRUE(pane->rect().contains(frame))
        << each->metaObject()->className() << " at " << frame.y() << "+" << frame.height() << " in " << pane->height();
  }
}

// The refusal alert is found by its object name. It has a fixed title, the daemon's words as its
// informative text and a single OK button. Pressing OK clears the model's refusal, and the tile
// keeps its install title throughout.
TEST_F(SettingsPaneTest, ARefusalShowsItsAlertAndTheTileStays) {
  open({});
  pane->cliTile()->click();
  ASSERT_EQ(desk.cliAsked, std::vector<std::string>{"install"});
  desk.cliDone[0]("The daemon answered something else.");
  QMessageBox* alert = pane->alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->objectName(), "refusal");
  EXPECT_EQ(alert->text(), "The command line tool stays as it is");
  EXPECT_EQ(alert->informativeText(), "The daemon answered something else.");
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().front()->text(), "OK");
  EXPECT_EQ(pane->cliTile()->text(), "Install bramblecot CLI");
  alert->buttons().front()->click();
  EXPECT_EQ(pane->model().refused(), std::nullopt);
}

// The refit after each turn is queued rather than sent at once, so resizes is polled after the
// turn to the code and again after Escape turns back.
TEST_F(SettingsPaneTest, TheCodeSwapsInAndEscapeTurnsBackOnlyWhileItShows) {
  open({"ABCDEFGHIJKL"});
  QApplication::processEvents();  // the fit for the listed account
  const int listed = resizes;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(pane.get(), &escape);
  EXPECT_TRUE(pane->sections()->isVisible()) << "Escape does nothing over the sections";
  pane->codeTile()->click();
  EXPECT_TRUE(pane->code()->isVisible());
  EXPECT_EQ(pane->backButton()->accessibleName(), "Back to settings");
  EXPECT_TRUE(spinUntil([&] { return resizes > listed; })) << "resized is queued after the turn";
  const int turned = resizes;
  QApplication::sendEvent(pane.get(), &escape);
  EXPECT_TRUE(pane->sections()->isVisible());
  EXPECT_TRUE(spinUntil([&] { return resizes > turned; }));
}

// The code body exists only while the code shows. With one account there are no tiles to choose
// from, and that account is already chosen. The square appears only after the store's worker
// answers the key read. The fade stays below full until the pane's timeline advances by
// answerEase, so a slow read does not skip the fade. Going back drops the body, and the next one
// starts over in the reading state.
TEST_F(SettingsPaneTest, TheCodeViewDrawsTheHeldAccountsCodeAndStartsAfreshEachTime) {
  open({"ABCDEFGHIJKL"});
  EXPECT_EQ(pane->accountCode(), nullptr);
  pane->codeTile()->click();
  AccountCodeBody* body = pane->accountCode();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->tiles().empty()) << "one account, no tiles";
  EXPECT_EQ(body->state().chosen(), "ABCDEFGHIJKL");
  // The key read is answered by the store's worker; the code follows.
  ASSERT_TRUE(spinUntil([&] { return body->square() != nullptr; }));
  EXPECT_TRUE(body->state().drawn()->starts_with("BRAMBLECOT"));
  EXPECT_GT(body->square()->modules(), 0);
  // The code fades in on the pane's clock, however long the wait took.
  ASSERT_NE(body->drawnFade(), nullptr);
  EXPECT_LT(body->drawnFade()->opacity(), 1);
  timeline.advance(AccountCodeBody::answerEase);
  EXPECT_DOUBLE_EQ(body->drawnFade()->opacity(), 1);

  pane->backButton()->click();
  EXPECT_EQ(pane->accountCode(), nullptr);
  pane->codeTile()->click();
  ASSERT_NE(pane->accountCode(), nullptr);
  EXPECT_EQ(pane->accountCode()->state().shows(), AccountCodeState::Shows::reading) << "a new panel reads again";
}

// Going from the sections to the account code and back, the left edge
// holds still: the code view's column (its Back button, its title, its
// copy card) stands where the cards and their headings do, and ends where
// they end.
TEST_F(SettingsPaneTest, TheCodeViewsColumnIsTheSectionsColumn) {
  // The column edges are taken from the card's frame inset by its glow room on each side. After
  // the turn, the code body's left and right edges and the Back button's left edge must match them
  // exactly.
  open({"ABCDEFGHIJKL"});
  pane->resize(pane->sizeHint());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  CardView* card = pane->findChild<CardView*>();
  ASSERT_NE(card, nullptr);
  const int left = card->mapTo(pane.get(), QPoint(0, 0)).x() + int(CardView::glowRoom.left());
  const int right = card->mapTo(pane.get(), QPoint(card->width(), 0)).x() - int(CardView::glowRoom.right());

  pane->codeTile()->click();
  timeline.advance(1);
  pane->resize(pane->sizeHint());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  AccountCodeBody* body = pane->accountCode();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mapTo(pane.get(), QPoint(0, 0)).x(), left);
  EXPECT_EQ(body->mapTo(pane.get(), QPoint(body->width(), 0)).x(), right);
  EXPECT_EQ(pane->backButton()->mapTo(pane.get(), QPoint(0, 0)).x(), left);
}

}  // namespace
