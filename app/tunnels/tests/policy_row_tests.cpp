// The policy row widget over its model, offscreen on a stepped timeline.

#include "tunnels/name_field.hpp"
#include "tunnels/pills.hpp"
#include "tunnels/policy_row.hpp"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "config/config_editing_view.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using looptest::testApp;

struct ShownRow {
  // First, so the application exists before the window.
  QApplication& app = testApp();
  explicit ShownRow(PolicyEntry first) {
    testApp();
    row = new PolicyRow(std::move(first), false, nullptr, &window, timeline);
    window.resize(440, 600);
    row->resize(440, 600);
    window.show();
    QApplication::processEvents();
  }

  PolicyEntry entry(std::string label = "Office") {
    PolicyEntry out{.id = "wg0", .label = std::move(label), .note = "10.0.0.0/8", .interface = "wg0", .autoOn = true};
    out.rename = [this](const std::string& name) -> PolicyEntry::Refusal {
      renames.push_back(name);
      return std::nullopt;
    };
    out.setAutoOn = [](bool) -> PolicyEntry::Refusal { return std::string("Only one tunnel carrying everything"); };
    out.code = [](std::function<void(std::optional<std::string>)> done) { done(std::string("bramblecot://link/1")); };
    out.editor = [this](std::function<void()> close, RowName name) -> QWidget* {
      closeEditor = std::move(close);
      rowName = std::move(name);
      ++editorsMade;
      return new QLabel("editor");
    };
    out.except = {{"Home", "Home", "wifi"}, {"aa:bb", "aa:bb", "cable.connector"}};
    out.here = "Home";
    return out;
  }

  Motion::SteppedTimeline timeline;
  QWidget window;
  PolicyRow* row = nullptr;
  std::vector<std::string> renames;
  std::function<void()> closeEditor;
  std::optional<RowName> rowName;
  int editorsMade = 0;
};

// A row for the usual entry.
struct Usual : ShownRow {
  Usual() : ShownRow(PolicyEntry{}) {
    row->setEntry(entry());
    row->model().appear();
  }
};

TEST(PolicyRows, APlainRowShowsTheNameNoteSwitchPillsAndExceptions) {
  Usual shown;
  PolicyRow& row = *shown.row;
  EXPECT_EQ(row.nameLabel()->text(), "Office");
  EXPECT_TRUE(row.nameLabel()->isVisible());
  EXPECT_TRUE(row.noteLabel()->isVisible());
  EXPECT_TRUE(row.autoSwitch()->isVisible());
  EXPECT_EQ(row.autoCaption()->text(), "automatic");
  EXPECT_TRUE(row.editPill()->isVisible());
  EXPECT_EQ(row.editPill()->accessibleName(), "Edit name");
  EXPECT_EQ(row.codePill()->accessibleName(), "Show code");
  ASSERT_EQ(row.exceptionRows().size(), 2u);
  EXPECT_TRUE(row.exceptionRows()[0]->enforced());
  EXPECT_FALSE(row.exceptionRows()[1]->enforced());
  EXPECT_EQ(row.endedWords(), nullptr);
}

TEST(PolicyRows, EditModeShowsTheNameBoxAndTheEditorWhichSurvivesFreshEntries) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  EXPECT_TRUE(row.nameField()->isVisible());
  EXPECT_FALSE(row.nameLabel()->isVisible());
  EXPECT_FALSE(row.noteLabel()->isVisible());
  EXPECT_TRUE(row.exceptionRows().empty() || !row.exceptionRows()[0]->isVisible());
  ASSERT_NE(row.editorView(), nullptr);
  QWidget* editor = row.editorView();

  QTest::mouseClick(row.nameField(), Qt::LeftButton);
  QTest::keyClicks(row.nameField(), " 2");
  EXPECT_EQ(row.model().label(), "Office 2");
  ASSERT_TRUE(shown.rowName);
  EXPECT_TRUE(shown.rowName->moved());
  row.setEntry(shown.entry("Office"));
  EXPECT_EQ(row.editorView(), editor);
  EXPECT_EQ(shown.editorsMade, 1);
  EXPECT_EQ(row.nameField()->text(), "Office 2");
  EXPECT_TRUE(row.nameField()->hasFocus());

  // The editor's close folds it away and commits.
  shown.closeEditor();
  EXPECT_EQ(shown.renames, (std::vector<std::string>{"Office 2"}));
  EXPECT_EQ(row.editorView(), nullptr);
}

TEST(PolicyRows, AClickElsewhereInTheRowTakesFocusFromTheNameBox) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  QTest::mouseClick(row.nameField(), Qt::LeftButton);
  ASSERT_TRUE(row.model().naming());
  QTest::keyClicks(row.nameField(), "!");
  QTest::mouseClick(row.noteLabel()->isVisible() ? row.noteLabel() : row.codePill()->parentWidget(), Qt::LeftButton,
                    {}, QPoint(2, 2));
  EXPECT_FALSE(row.model().naming());
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(shown.renames, (std::vector<std::string>{"Office!"}));
}

TEST(PolicyRows, TheCodeBlockDrawsTheLinkAtTheRowsWidth) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.codePill(), Qt::LeftButton);
  EXPECT_EQ(row.codePill()->accessibleName(), "Hide code");
  ASSERT_NE(row.codeSquare(), nullptr);
  EXPECT_GT(row.codeSquare()->modules(), 0);
  EXPECT_EQ(row.codeSquare()->panel(), 360);
  EXPECT_TRUE(row.codeBlock()->isVisible());
}

TEST(PolicyRows, ARefusedFlipShowsTheNoteAndTheSwitchKeepsTheEntrysValue) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.autoSwitch(), Qt::LeftButton);
  EXPECT_TRUE(row.stoppedNote()->isVisible());
  EXPECT_EQ(row.stoppedNote()->text(), "Only one tunnel carrying everything");
  EXPECT_TRUE(row.autoSwitch()->on());
  shown.timeline.advance(PolicyRowModel::stoppedHold);
  EXPECT_FALSE(row.stoppedNote()->isVisible());
}

TEST(PolicyRows, AnEndedTermShowsItsWordsInPlaceOfTheControls) {
  Usual shown;
  PolicyRow& row = *shown.row;
  PolicyEntry ended = shown.entry();
  ended.ended = true;
  ended.endedWords = "Renew now";
  int renews = 0;
  ended.renew = [&] { ++renews; };
  row.setEntry(ended);
  ASSERT_NE(row.endedWords(), nullptr);
  EXPECT_FALSE(row.autoSwitch()->isVisible());
  EXPECT_FALSE(row.editPill()->isVisible());
  QTest::mouseClick(row.endedWords(), Qt::LeftButton);
  EXPECT_EQ(renews, 1);
  ended.renew = {};
  row.setEntry(ended);
  EXPECT_NE(qobject_cast<QLabel*>(row.endedWords()), nullptr);
}

}  // namespace
