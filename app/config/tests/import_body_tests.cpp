// The add-tunnel panel on the offscreen platform: what each state shows
// and which press reaches which operation.

#include "config/code_box.hpp"
#include "config/config_editing_view.hpp"
#include "controls/copy_buttons.hpp"
#include "config/editor_text.hpp"
#include "config/import_body.hpp"
#include "config/import_cards.hpp"
#include "controls/buttons.hpp"
#include "controls/refusal_card.hpp"
#include "fake_keeper.hpp"
#include "passphrase/lens.hpp"
#include "visual/platform.hpp"
#include "visual/card_view.hpp"
#include "visual/surface_paint.hpp"
#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using namespace importing;

using looptest::testApp;

// Fixture for the panel's widgets. The FakeKeeper's answers wait for the test, and the stepped
// timeline moves animations only when advance is called. `board` is what the paste callback hands
// the model. `body` is declared last, so it is destroyed first, while the store it holds is still
// whole.
struct Sheet : ::testing::Test {
  QApplication& application = testApp();
  FakeKeeper store;
  Motion::SteppedTimeline timeline;
  std::optional<std::string> board;
  std::vector<std::string> kept;
  int closed = 0;
  std::unique_ptr<ImportBody> body;

  void SetUp() override { open(true); }

  // Builds a fresh model and panel with one account and its key held, so opening the scanner asks
  // for a key. Calling it again replaces `body`, and the panel it held is destroyed. `cancels`
  // decides whether a bottom Cancel/Done button exists. `access` carries the motion settings.
  void open(bool cancels, std::optional<Motion::Access> access = std::nullopt) {
    store.held = {account};
    store.keys[account] = keyOf(7);
    // The board callback hands over whatever `board` holds at the moment paste is pressed, so
    // tests set `board` before clicking. The last two callables are fixed: one returns 7 and one
    // mints the id NEWID.
    auto model = ImportModel::make({store, "this Mac", [this](const std::string& id) { kept.push_back(id); },
                                    [this] { ++closed; }, cancels, timeline, [this](auto take) { take(board); },
                                    [] { return 7u; }, [] { return std::optional<std::string>("NEWID"); }});
    body = std::make_unique<ImportBody>(model, nullptr, nullptr, timeline, access);
    // A fixed 480 by 900 size makes the laid-out geometry repeatable; the column-padding check
    // below relies on it.
    body->resize(480, 900);
    body->show();
  }
  void click(QAbstractButton* button) {
    // A failed ASSERT in this void helper returns only from the helper. The test goes on, but it
    // is already marked failed.
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisibleTo(body.get()));
    // Presses at the button's centre so the press lands on the button itself and not on a margin.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
  }
};

// The guidance wraps at any width without splitting the endpoint's
// placeholder after its slash.
TEST_F(Sheet, TheGuidanceKeepsTheEndpointPlaceholderWhole) {
  // Finds the guidance label by its placeholder text. If several labels match, the last one found
  // is used.
  QLabel* guidance = nullptr;
  for (QLabel* label : body->draftCard()->findChildren<QLabel*>())
    if (label->text().contains(QStringLiteral("{remote_ip"))) guidance = label;
  ASSERT_NE(guidance, nullptr);
  // Tries 86 widths, from 120 to 460 in steps of 4. This is enough to make a line break fall at
  // many places in the text.
  for (int width = 120; width <= 460; width += 4) {
    // Lays the label's text out by hand with its font and word wrap, so each line's text can be
    // inspected at each width.
    QTextLayout layout(guidance->text(), guidance->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // Character 0x2060 is removed and the line is trimmed before the check, so only visible
      // characters decide how the line ends.
      const QString shown = guidance->text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
      EXPECT_FALSE(shown.endsWith(QStringLiteral("{remote_ip/"))) << width;
    }
    layout.endLayout();
  }
}

TEST_F(Sheet, TheBottomButtonReadsCancelUntilTheFirstRow) {
  // The account is cleared before scanning. With no account held, the camera opens at once without
  // asking for a key. The link then becomes a refused row, and that first row turns Cancel into
  // Done.
  EXPECT_EQ(body->bottomButton()->text(), "Cancel");
  store.held.clear();
  click(body->scanCard());
  body->lens()->saw({QString::fromStdString(linkText(configText("ID1")))});
  EXPECT_EQ(body->bottomButton()->text(), "Done");
  click(body->bottomButton());
  EXPECT_EQ(closed, 1);
}

TEST_F(Sheet, AnEmptyPasteboardRefusesOnTheCardForFiveSeconds) {
  // `board` starts empty, so pasting refuses. The card shows the refusal, loses its trailing mark
  // and is disabled.
  click(body->pasteCard());
  EXPECT_EQ(body->pasteCard()->look().title, "Nothing to paste");
  EXPECT_EQ(body->pasteCard()->look().symbol, "xmark.seal.fill");
  EXPECT_FALSE(body->pasteCard()->look().trailing);
  EXPECT_FALSE(body->pasteCard()->isEnabled());
  EXPECT_EQ(body->pasteCard()->accessibleName(), "Nothing to paste");
  // Advancing exactly 5 seconds is enough to lift the refusal; the card is enabled again and gets
  // its usual wording.
  timeline.advance(5);
  EXPECT_EQ(body->pasteCard()->look().title, "Click to paste the link");
  EXPECT_EQ(body->pasteCard()->look().note, "The link under the code the desktop app is showing.");
  EXPECT_TRUE(body->pasteCard()->isEnabled());
  EXPECT_EQ(body->pasteCard()->accessibleName(), "Paste the link");
}

TEST_F(Sheet, WhileSomethingIsHeldTheScanCardIsDimmedAndDead) {
  // Setting `store.file` directly does not notify watchers. Hiding and showing the panel makes it
  // appear again, and appearing is when it takes the offered file.
  store.file = *TunnelConfig::read(configText("FILE", "From disk"));
  body->hide();
  body->show();                                  // appearing takes the file
  timeline.advance(ImportBody::transitionEase);  // the swap's fade is over
  EXPECT_TRUE(body->readCard()->isVisibleTo(body.get()));
  // The scan card's target opacity while something is held is 0.45. The card is also disabled.
  EXPECT_EQ(body->scanCard()->look().opacity, 0.45);
  EXPECT_FALSE(body->scanCard()->isEnabled());
  EXPECT_FALSE(body->pasteCard()->isVisibleTo(body.get()));
}

TEST_F(Sheet, TheScanCardAndTheBlocksEaseOutRatherThanJump) {
  // Opening the scanner turns the chevron and swaps the choices for the
  // scanner, each over the transition's ease.
  click(body->scanCard());
  // Half an ease into opening the scanner, the chevron is between 0 and 90 degrees. The choices
  // are no longer present but still have opacity, and they stay laid out while they fade. The
  // scanner is present but not yet opaque.
  timeline.advance(ImportBody::transitionEase / 2);
  EXPECT_GT(body->scanCard()->drawnTurn(), 0);
  EXPECT_LT(body->scanCard()->drawnTurn(), 90);
  EXPECT_FALSE(body->choicesFade().present());
  EXPECT_GT(body->choicesFade().opacity(), 0);
  EXPECT_TRUE(body->choicesBlock()->isVisibleTo(body.get())) << "laid out while it fades";
  EXPECT_TRUE(body->scannerFade().present());
  EXPECT_LT(body->scannerFade().opacity(), 1);
  // One more full ease, one and a half in all, brings every value to its end: the chevron at 90,
  // the choices hidden, the scanner at full opacity.
  timeline.advance(ImportBody::transitionEase);
  EXPECT_DOUBLE_EQ(body->scanCard()->drawnTurn(), 90);
  EXPECT_FALSE(body->choicesBlock()->isVisibleTo(body.get()));
  EXPECT_DOUBLE_EQ(body->scannerFade().opacity(), 1);

  // Closed again, then a file in hand: the card dims over its own ease and
  // the read card fades in.
  click(body->scanCard());
  timeline.advance(ImportBody::transitionEase);
  EXPECT_DOUBLE_EQ(body->scanCard()->drawnTurn(), 0);
  store.file = *TunnelConfig::read(configText("FILE", "From disk"));
  body->hide();
  body->show();
  // `look()` holds the target opacity at once. `drawnOpacity` eases toward it over `dimEase`, so
  // halfway through it lies between 0.45 and 1.
  EXPECT_EQ(body->scanCard()->look().opacity, 0.45);
  timeline.advance(ImportBody::dimEase / 2);
  EXPECT_GT(body->scanCard()->drawnOpacity(), 0.45);
  EXPECT_LT(body->scanCard()->drawnOpacity(), 1);
  EXPECT_LT(body->readFade().opacity(), 1);
  timeline.advance(ImportBody::transitionEase);
  // After a further full transition ease, the drawn dim and the read card's fade both sit at their
  // targets.
  EXPECT_DOUBLE_EQ(body->scanCard()->drawnOpacity(), 0.45);
  EXPECT_DOUBLE_EQ(body->readFade().opacity(), 1);
}

TEST_F(Sheet, TheReadCardsOutlineStandsAsWideAsTheChoiceCards) {
  store.file = *TunnelConfig::read(configText("FILE", "From disk"));
  body->hide();
  body->show();
  // Activating the layout makes every geometry current without running the event loop.
  body->layout()->activate();
  // The read card's geometry includes room for its glow. Taking off `CardView::glowRoom` leaves
  // the outline, which must line up with the scan card.
  const QRect outline = body->readCard()->geometry().marginsRemoved(CardView::glowRoom.toMargins());
  EXPECT_EQ(outline.left(), body->scanCard()->geometry().left());
  EXPECT_EQ(outline.width(), body->scanCard()->geometry().width());
  EXPECT_EQ(body->scanCard()->geometry().left(), 20) << "the column's own padding";
}

TEST_F(Sheet, WhileScanningTheChevronTurnsAndTheLabelSaysStop) {
  EXPECT_EQ(body->scanCard()->accessibleName(), "Scan the code");
  click(body->scanCard());
  // While scanning, the chevron target is 90 and the name reads Stop scanning. The unlocking box
  // shows until the key answer arrives, and then the lens takes its place.
  EXPECT_EQ(body->scanCard()->look().turn, 90);
  EXPECT_EQ(body->scanCard()->accessibleName(), "Stop scanning");
  EXPECT_TRUE(body->unlockingBox()->isVisibleTo(body.get()));
  store.answerKey();
  EXPECT_FALSE(body->unlockingBox()->isVisibleTo(body.get()));
  EXPECT_TRUE(body->lens()->isVisibleTo(body.get()));
  click(body->scanCard());
  // Closing the scanner turns the chevron back to 0 and brings the paste card back.
  EXPECT_EQ(body->scanCard()->look().turn, 0);
  EXPECT_TRUE(body->pasteCard()->isVisibleTo(body.get()));
}

TEST_F(Sheet, ARefusedKeyClosesTheScannerWithTheFailureLine) {
  click(body->scanCard());
  // A refused key hides the lens. The failure line uses the device word with its first letter
  // capitalised.
  store.answerKey(false);
  EXPECT_FALSE(body->lens()->isVisibleTo(body.get()));
  EXPECT_TRUE(body->failureLine()->isVisibleTo(body.get()));
  EXPECT_EQ(body->failureLine()->text(), "This Mac would not hand over the key.");
}

TEST_F(Sheet, TheCameraExplainsWhatItDoesNotTake) {
  click(body->scanCard());
  store.answerKey();
  // "hello" is neither a link nor a config, so the lens refuses it with its own caption.
  body->lens()->saw({QStringLiteral("hello")});
  EXPECT_EQ(body->lens()->refused(), "That is not a tunnel qr-code.");
}

TEST_F(Sheet, TheCamerasCaptionTurnsOnThePanelsClockAndMotionSetting) {
  // Reopens the panel for each motion setting. With reduced motion the caption wash jumps straight
  // to `refusedWash`. Otherwise it starts at 0 and reaches `refusedWash` after `captionEase` on
  // the panel's own timeline.
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
    open(true, Motion::Access{.reduceMotion = reduceMotion, .reduceTransparency = false});
    click(body->scanCard());
    store.answerKey();
    body->lens()->saw({QStringLiteral("hello")});
    EXPECT_EQ(body->lens()->captionWash(), reduceMotion ? Lens::refusedWash : 0);
    timeline.advance(Lens::captionEase);
    EXPECT_EQ(body->lens()->captionWash(), Lens::refusedWash);
  }
}

TEST_F(Sheet, WithoutCancelTheRowsEndWithDone) {
  // With cancels off there is no bottom button; the rows block ends in its own Done button named
  // rowsDone.
  open(false);
  EXPECT_FALSE(body->bottomButton()->isVisibleTo(body.get()));
  click(body->scanCard());
  store.answerKey();
  // A plain config needs no key of its own; only the scanner's unlock was asked. One keep answer
  // adds the row.
  body->lens()->saw({QString::fromStdString(configText("ID1", "Plain"))});
  store.answerKeep();
  // Runs pending deleteLater calls, so widgets replaced while rows were rebuilt are gone.
  // Otherwise findChild could still find them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* done = body->rowsBlock()->findChild<CTA*>("rowsDone");
  ASSERT_TRUE(done);
  click(done);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(kept, std::vector<std::string>{"ID1"});
}

TEST_F(Sheet, ThreeKeptRowsShowTwoAndTheHiddenCount) {
  click(body->scanCard());
  store.answerKey();
  for (int n = 1; n <= 3; ++n) {
    // Three plain configs, each kept at once. Only two rows are drawn, named resultRow, and the
    // third is counted in the hiddenCount label.
    body->lens()->saw({QString::fromStdString(configText("ID" + std::to_string(n), "T" + std::to_string(n)))});
    store.answerKeep();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(body->rowsBlock()->findChildren<QWidget*>("resultRow").size(), 2);
  auto* hidden = body->rowsBlock()->findChild<QLabel*>("hiddenCount");
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->text(), "1 more tunnel kept");
}

TEST_F(Sheet, APastedLinkOpensInTheReadCardAndReturnSavesIt) {
  board = linkText(configText("ABCDEFGHJKMNPQRST", "Office"));
  // A pasted link opens in the read card. The card sparkles and Save stays hidden until the key
  // answer opens the link.
  click(body->pasteCard());
  EXPECT_TRUE(body->readCard()->isVisibleTo(body.get()));
  EXPECT_TRUE(body->readCard()->look().sparkling);
  EXPECT_FALSE(body->readSave()->isVisibleTo(body.get()));
  store.answerKey();
  EXPECT_FALSE(body->readCard()->look().sparkling);
  EXPECT_TRUE(body->readSave()->isEnabled());
  EXPECT_EQ(body->readClose()->accessibleName(), "Clear the link");
  // Return saves. The second Return comes while the first keep waits, and Save is then disabled,
  // so only one keep reaches the store.
  QTest::keyClick(body.get(), Qt::Key_Return);
  QTest::keyClick(body.get(), Qt::Key_Return);  // the first keep still waits
  ASSERT_EQ(store.keeps.size(), 1u);
  EXPECT_FALSE(body->readSave()->isEnabled());
  // Answering that keep reports the id as kept and closes the panel once.
  store.answerKeep();
  EXPECT_EQ(kept, std::vector<std::string>{"ABCDEFGHJKMNPQRST"});
  EXPECT_EQ(closed, 1);
}

TEST_F(Sheet, TheReadCardsCloseButtonLeavesTheLink) {
  board = linkText(configText("ID1"));
  click(body->pasteCard());
  store.answerKey();
  // The close button empties the held link. After the ease the read card is gone and the paste
  // card is back.
  click(body->readClose());
  timeline.advance(ImportBody::transitionEase);
  EXPECT_FALSE(body->readCard()->isVisibleTo(body.get()));
  EXPECT_TRUE(body->pasteCard()->isVisibleTo(body.get()));
  EXPECT_TRUE(body->state().link().empty());
}

TEST_F(Sheet, TheDraftCardEditsBothHalvesAndCopiesThemAsSecrets) {
  click(body->makeCard());
  // The make card stays disabled while the material request waits in `store.materials`. Answering
  // that request opens the draft with the local half in the code box.
  EXPECT_FALSE(body->makeCard()->isEnabled());
  ASSERT_EQ(store.materials.size(), 1u);
  store.materials.front()(material());
  ASSERT_TRUE(body->draftCard()->isVisibleTo(body.get()));
  ASSERT_TRUE(body->codeBox());
  EXPECT_EQ(body->codeBox()->toPlainText().toStdString(), body->state().drafting()->local);
  EXPECT_EQ(body->scanCard()->look().opacity, 0.45);

  // Typing goes in at the code box's cursor, which starts at the beginning, so the draft's local
  // half now starts with '#'.
  QTest::keyClicks(body->codeBox(), "#");
  EXPECT_EQ(body->state().drafting()->local.front(), '#');
  body->sidePicker()->setPicked(1);
  // The press at three quarters of the picker's width lands on the far side. The code box then
  // shows the remote half, and the copy disc names it.
  QTest::mouseClick(body->sidePicker(), Qt::LeftButton, {}, QPoint(body->sidePicker()->width() * 3 / 4, 5));
  EXPECT_EQ(body->state().drafting()->side, ImportModel::Side::remote);
  EXPECT_EQ(body->codeBox()->toPlainText().toStdString(), body->state().drafting()->remote);
  EXPECT_EQ(body->copyDisc()->accessibleName(), "Copy the far side's file");

  // Copying puts the remote half on the clipboard with the pasteboard's concealed type as well as
  // plain text.
  click(body->copyDisc());
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->text().toStdString(), body->state().drafting()->remote);
  EXPECT_TRUE(copied->hasFormat(PlatformPasteboard::concealedType));
}

TEST_F(Sheet, ADraftRefusalShowsInItsCardAndDismisses) {
  click(body->makeCard());
  store.materials.front()(material());
  // "hello" fails the local half's check before the store hears of it. The words appear in a
  // RefusalCard inside the draft card, and the failure line stays hidden.
  body->codeBox()->setPlainText("hello");
  click(body->draftSave());
  auto* refusal = body->draftCard()->findChild<RefusalCard*>();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->words(), "The local half is not a WireGuard config.");
  EXPECT_FALSE(body->failureLine()->isVisibleTo(body.get()));
  // Dismissing the refusal clears the model's failure. Closing the draft brings the make card back
  // after the ease.
  click(refusal->closeButton());
  EXPECT_FALSE(body->state().failure());
  click(body->draftClose());
  timeline.advance(ImportBody::transitionEase);
  EXPECT_FALSE(body->draftCard()->isVisibleTo(body.get()));
  EXPECT_TRUE(body->makeCard()->isVisibleTo(body.get()));
}

// A paste that would take the draft's box past what a config editor
// holds is refused whole, in the draft card's refusal card; one that fits
// goes in.
TEST_F(Sheet, APastePastTheBoundIsRefusedInTheDraftCard) {
  click(body->makeCard());
  store.materials.front()(material());
  ASSERT_TRUE(body->codeBox());
  // The draft's local half is never empty. Adding `EditorText::largest` characters to it must pass
  // the bound by at least one character.
  const std::string before = body->state().drafting()->local;
  body->codeBox()->setFocus();
  QApplication::clipboard()->setText(QString(EditorText::largest, u'x'));
  QTest::keyClick(body->codeBox(), Qt::Key_V, Qt::ControlModifier);
  // The refused paste changes neither the model's text nor the box's text.
  EXPECT_EQ(body->state().drafting()->local, before);
  EXPECT_EQ(body->codeBox()->toPlainText().toStdString(), before);
  auto* refusal = body->draftCard()->findChild<RefusalCard*>();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->words(), "That paste would make the config larger than 128 KiB");

  QApplication::clipboard()->setText("# kept\n");
  // Moves the cursor to the top of the document, so the small paste that fits lands in front of
  // the old text.
  QTextCursor top(body->codeBox()->document());
  body->codeBox()->setTextCursor(top);
  QTest::keyClick(body->codeBox(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(body->state().drafting()->local, "# kept\n" + before);
  EXPECT_FALSE(body->state().failure()) << "an edit clears the refusal";
}

}  // namespace
