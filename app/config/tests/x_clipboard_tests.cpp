// The clipboard reader against a real X server, whose clipboard a second
// copy of this program owns on a bare connection (see paste_x11_tests.cpp
// for the program's main).

#include "config/editor_text.hpp"
#include "visual/x_clipboard.hpp"
#include "x_clipboard_owner.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

const XClipboard::Ask asking(qsizetype largestBytes, std::chrono::milliseconds patience, bool keepsStart = false,
                             bool primary = false) {
  XClipboard::Ask ask;
  ask.largestBytes = largestBytes;
  ask.patience = patience;
  ask.keepsStart = keepsStart;
  ask.primary = primary;
  return ask;
}

XClipboard::Read readOwnedBy(qsizetype bytes, std::size_t chunk, const char* manner,
                             std::chrono::milliseconds patience = 5s) {
  XClipboardOwner::Owner owner({"--own-xcb", std::to_string(bytes), std::to_string(chunk), manner});
  return XClipboard::read(XClipboardOwner::display(), asking(EditorText::largest, patience));
}

TEST(XClipboardRead, SmallText) {
  const auto read = readOwnedBy(300, 1 << 20, "plain");
  ASSERT_EQ(read.outcome, XClipboard::Outcome::text);
  EXPECT_EQ(read.text.toUtf8(), XClipboardOwner::configText(300));
  EXPECT_FALSE(read.marked);
}

TEST(XClipboardRead, TextOfExactlyTheBoundIsTaken) {
  const auto read = readOwnedBy(EditorText::largest, 1 << 20, "plain");
  ASSERT_EQ(read.outcome, XClipboard::Outcome::text);
  EXPECT_EQ(read.text.toUtf8(), XClipboardOwner::configText(EditorText::largest));
}

TEST(XClipboardRead, TextOneBytePastTheBoundIsRefused) {
  const auto read = readOwnedBy(EditorText::largest + 1, 1 << 20, "plain");
  EXPECT_EQ(read.outcome, XClipboard::Outcome::tooLarge);
  EXPECT_TRUE(read.text.isEmpty());
}

TEST(XClipboardRead, IncrTextComesWhole) {
  const auto read = readOwnedBy(100000, 4096, "plain");
  ASSERT_EQ(read.outcome, XClipboard::Outcome::text);
  EXPECT_EQ(read.text.toUtf8(), XClipboardOwner::configText(100000));
}

TEST(XClipboardRead, IncrTextOfExactlyTheBoundIsTaken) {
  const auto read = readOwnedBy(EditorText::largest, 4000, "unannounced");
  ASSERT_EQ(read.outcome, XClipboard::Outcome::text);
  EXPECT_EQ(read.text.toUtf8(), XClipboardOwner::configText(EditorText::largest));
}

TEST(XClipboardRead, LargeIncrTextIsRefusedByItsAnnouncedSize) {
  const auto read = readOwnedBy(6000000, 65536, "plain");
  EXPECT_EQ(read.outcome, XClipboard::Outcome::tooLarge);
}

TEST(XClipboardRead, UnannouncedIncrTextIsCutOffPastTheBound) {
  // The owner would send 6 MB; the reader stops after about 128 KiB of it,
  // well within the patience a full transfer in these chunks would need.
  const auto read = readOwnedBy(6000000, 4096, "unannounced");
  EXPECT_EQ(read.outcome, XClipboard::Outcome::tooLarge);
}

// Asked to, the reader keeps a large text's start, whole characters up to
// the bound, whether the owner sends it at once or in INCR chunks.
TEST(XClipboardRead, TheStartOfALargeTextIsKeptWhenAsked) {
  struct Case {
    const char* what;
    qsizetype bytes;
    std::size_t chunk;
    const char* manner;
    qsizetype bound;
  };
  const Case cases[] = {
      {"sent at once", 100000, 1 << 20, "plain", 4097},
      {"in chunks, announced", 300000, 65536, "plain", 65539},
      {"in chunks, unannounced", 300000, 4096, "unannounced", 10001},
  };
  for (const Case& c : cases) {
    XClipboardOwner::Owner owner({"--own-xcb", std::to_string(c.bytes), std::to_string(c.chunk), c.manner});
    const auto read = XClipboard::read(XClipboardOwner::display(), asking(c.bound, 5s, true));
    ASSERT_EQ(read.outcome, XClipboard::Outcome::text) << c.what;
    EXPECT_TRUE(read.cut) << c.what;
    EXPECT_EQ(read.text, XClipboard::wholeCharacters(XClipboardOwner::configText(c.bytes).left(c.bound))) << c.what;
    EXPECT_GE(read.text.toUtf8().size(), c.bound - 1) << c.what;
  }
}

TEST(XClipboardRead, ATextWithinTheBoundIsNotCutWhenItsStartWouldBeKept) {
  const auto read = [] {
    XClipboardOwner::Owner owner({"--own-xcb", "300", "4096", "plain"});
    return XClipboard::read(XClipboardOwner::display(), asking(300, 5s, true));
  }();
  ASSERT_EQ(read.outcome, XClipboard::Outcome::text);
  EXPECT_FALSE(read.cut);
  EXPECT_EQ(read.text.toUtf8(), XClipboardOwner::configText(300));
}

TEST(XClipboardRead, ThePrimarySelectionIsReadWhenAsked) {
  XClipboardOwner::Owner owner({"--own-xcb", "300", "1048576", "plain"});
  const auto read = XClipboard::read(XClipboardOwner::display(), asking(4096, 5s, false, true));
  ASSERT_EQ(read.outcome, XClipboard::Outcome::text);
  EXPECT_EQ(read.text.toUtf8(), XClipboardOwner::configText(300));
}

TEST(XClipboardRead, OwnerThatNeverAnswersIsGivenUpOn) {
  const auto read = readOwnedBy(300, 1 << 20, "silent", 300ms);
  EXPECT_EQ(read.outcome, XClipboard::Outcome::noAnswer);
}

// Each way a read fails comes back as what it was, and at once: a display
// that refuses one more client, a connection the server closes mid-transfer,
// an owner whose program ends mid-transfer. The patience is long: none of
// them waits it out.
TEST(XClipboardRead, EachFailureComesBackAsWhatItWas) {
  struct Case {
    const char* what;
    const char* manner;
    bool crowded;
    XClipboard::Outcome outcome;
  };
  const Case cases[] = {
      {"the display refuses one more client", "plain", true, XClipboard::Outcome::unreachable},
      {"the connection is cut mid-transfer", "cuts", false, XClipboard::Outcome::lost},
      {"the owner dies mid-transfer", "dies", false, XClipboard::Outcome::ownerGone},
  };
  for (const Case& c : cases) {
    XClipboardOwner::Owner owner({"--own-xcb", "3000", "1000", c.manner});
    std::optional<XClipboardOwner::Crowd> crowd;
    if (c.crowded) crowd.emplace(XClipboardOwner::display());
    const auto read = XClipboard::read(XClipboardOwner::display(), asking(EditorText::largest, 600s));
    EXPECT_EQ(read.outcome, c.outcome) << c.what;
    EXPECT_TRUE(read.text.isEmpty()) << c.what;
  }
}

// The windows at the top of the display.
int topWindows(xcb_connection_t* c) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
  return tree ? tree->children_len : -1;
}

// Asked to stop, a read waiting on an owner that never answers ends at
// once, however long the patience; asked before it began, it ends at its
// first wait.
TEST(XClipboardRead, AStopEndsAWaitOnTheOwnerAtOnce) {
  XClipboardOwner::Owner owner({"--own-xcb", "300", "1048576", "silent"});
  xcb_connection_t* c = xcb_connect(XClipboardOwner::display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const int before = topWindows(c);
  for (const bool early : {false, true}) {
    std::stop_source stop;
    if (early) stop.request_stop();
    XClipboard::Read read;
    std::thread reader(
        [&] { read = XClipboard::read(XClipboardOwner::display(), asking(4096, 600s), stop.get_token()); });
    // The reader's window, made just before it asks the owner.
    for (int i = 0; i < 100000 && !early && topWindows(c) == before; ++i) {
    }
    stop.request_stop();
    reader.join();
    EXPECT_EQ(read.outcome, XClipboard::Outcome::stopped) << early;
  }
  xcb_disconnect(c);
}

TEST(XClipboardRead, NoOwnerIsNoText) {
  // The owners above have gone; the clipboard is left without one.
  const auto read = XClipboard::read(XClipboardOwner::display(), asking(EditorText::largest, 5s));
  EXPECT_EQ(read.outcome, XClipboard::Outcome::none);
}

}  // namespace
