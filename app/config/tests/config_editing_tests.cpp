// The config editing sheet's model against the harness daemon, a real
// program that speaks the control protocol, with its scripted faults.

#include "config/config_editing.hpp"

#include "link/daemon.hpp"
#include "support.hpp"
#include "testing/harness_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using Side = ConfigEditing::Side;

const QString notAnswering = QString::fromLatin1(Daemon::notAnswering);
const QString answeredElse = QString::fromLatin1(Daemon::answeredElse);

// The demo's daemon, the app's model of it with one status read, and
// sheets opened on its tunnels.
class SheetTest : public linktest::LinkFixture {
 protected:
  SheetTest()
      : daemon(harness::readFixture("demo.json")),
        model(
            queue.executor(), clock, linkTo(daemon.socketPath()),
            std::make_unique<WiFi>(std::make_unique<linktest::FakeWiFi>(std::make_shared<linktest::FakeWiFi::Shared>()),
                                   clock, queue.executor())) {
    model.start();
    queue.runUntil([&] { return clock.pending() == 1; });
  }

  Proto::TunnelState tunnel(const std::string& name) const {
    const auto tunnels = model.tunnels();
    const auto found = std::find_if(tunnels.begin(), tunnels.end(), [&](const auto& t) { return t.name == name; });
    if (found == tunnels.end()) throw std::runtime_error("no tunnel " + name);
    return *found;
  }

  // A sheet on `name` that has appeared and read what it reads.
  std::unique_ptr<ConfigEditing> open(const std::string& name, ConfigEditing::Row row = {}) {
    auto sheet = std::make_unique<ConfigEditing>(ConfigEditing::Store::of(model, name), tunnel(name),
                                                 std::vector<Syntax::Clash>{}, std::move(row));
    sheet->appear();
    settle(*sheet);
    return sheet;
  }

  void settle(const ConfigEditing& sheet) {
    ASSERT_TRUE(queue.runUntil([&] { return !sheet.reading() && !sheet.saving(); }));
  }

  // What the daemon holds now, asked on a connection of its own.
  QString stored(const std::string& command, const std::string& name) {
    const auto reply = nlohmann::json::parse(
        daemon.request(R"({"command":")" + command + R"(","tunnel":")" + name + "\"}"));
    const std::string key = command == "read_hooks" ? "hooks" : "config";
    return QString::fromStdString(reply.value(key, std::string("<") + reply.dump() + ">"));
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& entry : daemon.log()) {
      if (entry["command"].is_string()) out.push_back(entry["command"]);
    }
    return out;
  }
  bool sent(const std::string& command) const {
    const auto all = commands();
    return std::find(all.begin(), all.end(), command) != all.end();
  }

  harness::HarnessProcess daemon;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  Daemon model;
};

TEST_F(SheetTest, EachSideOfTheTunnelMadeHereIsWrittenAndReadBack) {
  auto sheet = open("wg4");
  ASSERT_TRUE(sheet->draft(Side::local));
  ASSERT_TRUE(sheet->draft(Side::remote));
  EXPECT_EQ(sheet->draft(Side::local)->text, stored("read_config", "wg4"));
  EXPECT_EQ(sheet->draft(Side::remote)->disk, stored("read_remote_config", "wg4"));
  EXPECT_FALSE(sheet->unsaved());
  EXPECT_EQ(sheet->saveTitle(), "Save");

  for (Side side : ConfigEditing::sides) {
    sheet->pick(side);
    const QString edited = sheet->draft(side)->text + "# edited on the " + ConfigEditing::title(side) + " side\n";
    sheet->edit(side, edited);
    EXPECT_TRUE(sheet->unsaved());
    EXPECT_EQ(sheet->saveTitle(), QStringLiteral("Save\u2026"));
    sheet->save();
    EXPECT_TRUE(sheet->saving());
    EXPECT_FALSE(sheet->saveEnabled());
    settle(*sheet);
    EXPECT_FALSE(sheet->unsaved());
    EXPECT_EQ(sheet->draft(side)->disk, edited);
    EXPECT_EQ(stored(side == Side::remote ? "read_remote_config" : "read_config", "wg4"), edited);
  }
  // A fresh sheet reads both back.
  auto again = open("wg4");
  EXPECT_TRUE(again->draft(Side::local)->text.endsWith("# edited on the Local side\n"));
  EXPECT_TRUE(again->draft(Side::remote)->text.endsWith("# edited on the Remote side\n"));
}

TEST_F(SheetTest, SwitchingSideKeepsBothDraftsAndOnlyTheShownSideIsWritten) {
  auto sheet = open("wg4");
  const QString localEdit = sheet->draft(Side::local)->text + "# x\n";
  sheet->edit(Side::local, localEdit);
  sheet->pick(Side::remote);
  EXPECT_FALSE(sheet->unsaved());  // the far side is unchanged
  EXPECT_EQ(sheet->copyLabel(), "Copy the far side's file");
  EXPECT_EQ(sheet->copyText(), sheet->draft(Side::remote)->text);
  sheet->save();
  EXPECT_FALSE(sheet->saving());
  sheet->pick(Side::local);
  EXPECT_TRUE(sheet->unsaved());
  EXPECT_EQ(sheet->draft(Side::local)->text, localEdit);
  EXPECT_FALSE(sent("write_config"));
  EXPECT_FALSE(sent("write_remote_config"));
}

TEST_F(SheetTest, RestoringTheStoredTextLeavesNothingUnsaved) {
  auto sheet = open("wg0");
  const QString was = sheet->draft(Side::local)->text;
  sheet->edit(Side::local, was + "x");
  EXPECT_TRUE(sheet->unsaved());
  sheet->edit(Side::local, was);
  EXPECT_FALSE(sheet->unsaved());
  EXPECT_FALSE(sheet->saveEnabled());
}

TEST_F(SheetTest, TypingDuringAWriteStaysUnsavedAgainstTheTextSent) {
  auto sheet = open("wg0");
  const QString sentText = sheet->draft(Side::local)->text + "# one\n";
  sheet->edit(Side::local, sentText);
  sheet->save();
  sheet->save();  // a second press while saving does nothing
  sheet->edit(Side::local, sentText + "# two\n");
  settle(*sheet);
  EXPECT_EQ(sheet->draft(Side::local)->disk, sentText);
  EXPECT_TRUE(sheet->unsaved());
  const auto writes = commands();
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "write_config"), 1);
  EXPECT_EQ(stored("read_config", "wg0"), sentText);
}

TEST_F(SheetTest, TunnelNotMadeHereShowsAnEmptyFarSideAndSavingItShowsTheDaemonsRefusal) {
  auto sheet = open("wg0");
  ASSERT_TRUE(sheet->draft(Side::remote));
  EXPECT_EQ(sheet->draft(Side::remote)->text, "");
  EXPECT_FALSE(sheet->refused());
  sheet->pick(Side::remote);
  EXPECT_EQ(sheet->copyText(), "");
  sheet->edit(Side::remote, "[Interface]\n");
  sheet->save();
  settle(*sheet);
  ASSERT_TRUE(sheet->refused());
  EXPECT_TRUE(sheet->refused()->contains("was not made on this Mac")) << sheet->refused()->toStdString();
  EXPECT_TRUE(sheet->unsaved());
  EXPECT_TRUE(sheet->saveEnabled());
  sheet->dismiss();
  EXPECT_FALSE(sheet->refused());
}

// A far side read that got no usable answer is missing, not empty: nothing
// can be written over the file the user never saw, and the next appearance
// reads it again.
TEST_F(SheetTest, UnheardFarSideStaysMissingAndIsNeverWritten) {
  struct Case {
    const char* fault;
    QString words;
  };
  const Case cases[] = {
      // The link retries once on an open connection, so the fault is armed twice.
      {"fault close 2 read_remote_config", notAnswering},
      // The extra "ok" after this side's config answers the far side's read.
      {"fault two_replies 1 read_config", answeredElse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    daemon.control(c.fault);
    auto sheet = open("wg4");
    ASSERT_TRUE(sheet->draft(Side::local));
    EXPECT_FALSE(sheet->draft(Side::remote));
    EXPECT_EQ(sheet->refused(), c.words);
    sheet->pick(Side::remote);
    EXPECT_EQ(sheet->copyText(), "");
    EXPECT_FALSE(sheet->saveEnabled());
    sheet->save();
    settle(*sheet);
    EXPECT_FALSE(sent("write_remote_config"));

    daemon.control("clear_faults");
    daemon.control("drop");  // the stray extra reply goes with its connection
    sheet->appear();
    settle(*sheet);
    ASSERT_TRUE(sheet->draft(Side::remote));
    EXPECT_EQ(sheet->draft(Side::remote)->text, stored("read_remote_config", "wg4"));
  }
}

TEST_F(SheetTest, RefusedReadOfThisSideStaysAfterTheFarSideArrives) {
  daemon.control("fault close 2 read_config");
  auto sheet = open("wg4");
  EXPECT_FALSE(sheet->draft(Side::local));
  ASSERT_TRUE(sheet->draft(Side::remote));
  EXPECT_EQ(sheet->refused(), notAnswering);
  EXPECT_FALSE(sheet->faceMoved());
  EXPECT_FALSE(sheet->saveEnabled());
  // Typing where nothing is loaded changes nothing.
  sheet->edit(Side::local, "x");
  EXPECT_EQ(sheet->refused(), notAnswering);
  // A user's edit of a loaded text clears it.
  sheet->pick(Side::remote);
  sheet->edit(Side::remote, sheet->draft(Side::remote)->text + "\n");
  EXPECT_FALSE(sheet->refused());
}

TEST_F(SheetTest, OnlyTheRowsNameMovedCommitsTheNameAndWritesNothing) {
  bool moved = true;
  int kept = 0;
  std::vector<std::string> order;
  auto sheet = open("wg0", {{},
                            [&] { return moved; },
                            [&] {
                              ++kept;
                              order.push_back("keep");
                              moved = false;
                            }});
  EXPECT_TRUE(sheet->unsaved());
  EXPECT_EQ(sheet->saveTitle(), QStringLiteral("Save\u2026"));
  sheet->save();
  EXPECT_EQ(kept, 1);
  EXPECT_FALSE(sheet->saving());
  EXPECT_FALSE(sent("write_config"));

  // Name and file: the name first, then the file.
  moved = true;
  sheet->edit(Side::local, sheet->draft(Side::local)->text + "# n\n");
  sheet->save();
  EXPECT_EQ(kept, 2);
  EXPECT_TRUE(sheet->saving());
  settle(*sheet);
  EXPECT_TRUE(sent("write_config"));
  EXPECT_FALSE(sheet->unsaved());
}

TEST_F(SheetTest, LateAnswerAfterTheSheetClosedChangesNothing) {
  int closes = 0;
  auto sheet = open("wg0", {[&] { ++closes; }, {}, {}});
  const QString edit = sheet->draft(Side::local)->text + "# late\n";
  sheet->edit(Side::local, edit);
  sheet->save();
  sheet->close();
  EXPECT_EQ(closes, 1);
  sheet.reset();  // the row drops the sheet
  // The write still runs to its answer; a read queued behind it shows it is done.
  bool read = false;
  model.config("wg0", false, [&](auto) { read = true; });
  ASSERT_TRUE(queue.runUntil([&] { return read; }));
  EXPECT_EQ(stored("read_config", "wg0"), edit);
}

// --- Hooks of a purchased tunnel.

TEST_F(SheetTest, MixedStoredHooksKeepTheirLinesWhenAnotherHookIsSaved) {
  daemon.control(R"(tunnel wg2 {"hooks":"PreUp = a\n# PostUp = b\nPostUp = c\n"})");
  auto sheet = open("wg2");
  ASSERT_TRUE(sheet->hooks());
  EXPECT_TRUE(sheet->purchased());
  EXPECT_FALSE(sheet->unsaved());
  sheet->editHook(0, "a2");
  EXPECT_TRUE(sheet->unsaved());
  sheet->save();
  settle(*sheet);
  // The untouched key keeps its disabled line disabled.
  EXPECT_EQ(stored("read_hooks", "wg2"), "PreUp = a2\n# PostUp = b\nPostUp = c\n");
  EXPECT_FALSE(sheet->unsaved());
  EXPECT_EQ(sheet->hooks()->disk, "PreUp = a2\n# PostUp = b\nPostUp = c\n");
}

TEST_F(SheetTest, SwitchingAHookOffAndOnLeavesTheSheetSaved) {
  daemon.control(R"(tunnel wg2 {"hooks":"PreUp = a\n# PostUp = b\nPostUp = c\n"})");
  auto sheet = open("wg2");
  struct Step {
    int index;
    bool armed;
    bool unsaved;
  };
  const Step steps[] = {
      {1, false, true}, {1, true, false},   // the mixed key
      {0, false, true}, {0, true, false},   // a plain one
      {3, true, false}, {3, false, false},  // an empty one: its text does not change
  };
  for (const Step& step : steps) {
    sheet->setArmed(step.index, step.armed);
    EXPECT_EQ(sheet->unsaved(), step.unsaved) << step.index << " " << step.armed;
  }
  // An edited key is written with one armed state for all its lines.
  sheet->setArmed(1, false);
  EXPECT_EQ(sheet->hooks()->record(), "PreUp = a\n# PostUp = b\n# PostUp = c\n");
}

TEST_F(SheetTest, HooksStoredInAnotherFormAreNotUnsavedOnLoad) {
  daemon.control(R"(tunnel wg2 {"hooks":"#!/bin/sh\npostup=c\n# a note\n  PreDown =  d"})");
  auto sheet = open("wg2");
  ASSERT_TRUE(sheet->hooks());
  EXPECT_FALSE(sheet->hooks()->moved());
  EXPECT_FALSE(sheet->unsaved());
  EXPECT_EQ(sheet->hooks()->diskValues(), (std::array<QString, 4>{"", "c", "d", ""}));
}

TEST_F(SheetTest, RefusedHooksReadShowsTheWordsAndKeepsLoading) {
  daemon.control("fault close 2 read_hooks");
  auto sheet = open("wg2");
  EXPECT_FALSE(sheet->hooks());
  EXPECT_EQ(sheet->refused(), notAnswering);
  EXPECT_FALSE(sheet->saveEnabled());
  // Nothing loaded: switches and typing change nothing.
  sheet->setArmed(0, true);
  EXPECT_EQ(sheet->refused(), notAnswering);
}

TEST_F(SheetTest, RefusedHooksWriteKeepsTheEditUnsaved) {
  auto sheet = open("wg2");
  sheet->editHook(2, "logger down");
  daemon.control("fault unknown_result 2 write_hooks");
  sheet->save();
  settle(*sheet);
  EXPECT_EQ(sheet->refused(), notAnswering);
  EXPECT_TRUE(sheet->unsaved());
  EXPECT_TRUE(sheet->saveEnabled());
}

TEST(ConfigEditingWords, HookPlaceholdersAndLooks) {
  EXPECT_EQ(ConfigEditing::hookPlaceholder(0), "logger \"pre-up\"");
  EXPECT_EQ(ConfigEditing::hookPlaceholder(3), "logger \"post-down\"");
  EXPECT_EQ(ConfigEditing::hookOpacity(false), 0.55);
  EXPECT_EQ(ConfigEditing::title(Side::remote), "Remote");
  EXPECT_NEAR(ConfigEditing::wash(ColorScheme::dark).alphaF(), Theme::warn(ColorScheme::dark).alphaF() * 0.1, 1e-3);
  EXPECT_NEAR(ConfigEditing::wash(ColorScheme::light).alphaF(), Theme::warn(ColorScheme::light).alphaF() * 0.07, 1e-3);
}

}  // namespace
