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
#include "controls/buttons.hpp"
#include "passphrase/passphrase_body.hpp"
#include "passphrase/word_field.hpp"
#include "seams/timeline.hpp"
#include "tunnels/name_field.hpp"
#include "visual/paste_reader.hpp"
#include "x_clipboard_owner.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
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

// Every text box of the app a user types in, each in a window of its own
// beside a field to type in elsewhere.
struct Box {
  const char* name;
  // Makes the box in `window`; returns the widget that takes the keys and
  // the one that takes the mouse, and reads back what the box took.
  std::function<std::tuple<QWidget*, QWidget*, std::function<QString()>>(QWidget& window)> make;
  // What it takes of a paste of `text`.
  std::function<QString(const QString& text)> takes;
};

QString whole(const QString& text) { return text; }

const std::vector<Box>& everyBox() {
  static const std::vector<Box> boxes = {
      {"a tunnel's name box",
       [](QWidget& window) -> std::tuple<QWidget*, QWidget*, std::function<QString()>> {
         auto name = std::make_shared<QString>();
         auto focused = std::make_shared<bool>(false);
         auto* field = new NameField(
             NameField::Owner{{[name] { return *name; }, [name](QString next) { *name = next; }},
                              {[focused] { return *focused; }, [focused](bool next) { *focused = next; }},
                              "wg0",
                              Qt::black,
                              {}});
         window.layout()->addWidget(field);
         return {field, field, [name] { return *name; }};
       },
       [](const QString& text) { return text.section(u'\n', 0, 0); }},
      {"a passphrase word box",
       [](QWidget& window) -> std::tuple<QWidget*, QWidget*, std::function<QString()>> {
         auto spread = std::make_shared<QStringList>();
         WordField::Binding binding;
         binding.spread = [spread](const std::vector<std::string>& parts) {
           for (const std::string& part : parts) spread->push_back(QString::fromStdString(part));
         };
         auto* field = new WordField(0, "word 1", false, std::move(binding));
         window.layout()->addWidget(field);
         return {field, field, [spread] { return spread->join(u' '); }};
       },
       [](const QString& text) { return text.simplified(); }},
      {"the draft card's code box",
       [](QWidget& window) -> std::tuple<QWidget*, QWidget*, std::function<QString()>> {
         auto* box = new CodeBox([](const QString&) {});
         window.layout()->addWidget(box);
         return {box, box->viewport(), [box] { return box->toPlainText(); }};
       },
       whole},
      {"the config editor",
       [](QWidget& window) -> std::tuple<QWidget*, QWidget*, std::function<QString()>> {
         ConfigTextView::Inputs in;
         in.setText = [](const QString&) {};
         in.tint = QColor(0x2563EB);
         auto* view = new ConfigTextView(in);
         window.layout()->addWidget(view);
         return {view->editor(), view->editor()->viewport(), [view] { return view->text(); }};
       },
       whole},
      {"a DNS privacy domain box",
       [](QWidget& window) -> std::tuple<QWidget*, QWidget*, std::function<QString()>> {
         auto* editing = new PrivacyEditing(
             PrivacyKind::offered(), PrivacyState::fresh(),
             [](const PrivacyState&) -> std::optional<std::string> { return std::nullopt; }, std::nullopt,
             PrivacyEditor::Hush{[] { return true; }, [] {}});
         window.layout()->addWidget(editing);
         DomainBox* box = editing->box(PrivacyEditor::List::allow);
         return {box, box->viewport(), [box] { return box->toPlainText(); }};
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

  explicit Shown(const Box& box) {
    new QVBoxLayout(&window);
    elsewhere = new QLineEdit(&window);
    window.layout()->addWidget(elsewhere);
    std::tie(keys, mouse, text) = box.make(window);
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

// The passphrase screen's "Click to paste the link" card, over a slow
// owner: the window goes on while the owner holds back, and what it then
// serves, a config rather than a link, is refused in the card.
TEST(PasteFromX, ThePassphraseLinkCardNeverHoldsTheWindow) {
  XClipboardOwner::Owner owner({"--own-xcb", "300000", "1048576", "held"});
  Motion::SteppedTimeline clock;
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* elsewhere = new QLineEdit(&window);
  column->addWidget(elsewhere);
  auto* body = new PassphraseBody({.keeper = nullptr,
                                   .device = "this Mac",
                                   .scanSays = {},
                                   .required = false,
                                   .opening = PassphraseStep::choosing,
                                   .close = {},
                                   .unkept = {}},
                                  &window, clock, std::nullopt, {},
                                  Motion::Access{.reduceMotion = true, .reduceTransparency = false});
  column->addWidget(body);
  window.resize(520, 1000);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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
  std::optional<std::optional<QString>> came;
  const PasteReader::TextRead read = PasteReader::textReader(&window, 1024);
  read([&](std::optional<QString> text) { came = std::move(text); });
  QTest::keyClicks(elsewhere, "on");
  QCoreApplication::processEvents();
  EXPECT_EQ(elsewhere->text(), "on");
  EXPECT_FALSE(came);
  owner.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return came.has_value(); }, 20000));
  ASSERT_TRUE(*came);
  // As much of its start as 1024 bytes hold, in whole characters.
  EXPECT_TRUE(served.startsWith(**came));
  EXPECT_LE(PasteReader::utf8Bytes(**came), 1024);
  EXPECT_GT(PasteReader::utf8Bytes(**came), 1024 - 4);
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
                                                                   : XClipboardOwner::Manner::plain;
    return XClipboardOwner::ownWithXcb(XClipboardOwner::configText(std::atoll(argv[2])),
                                       std::size_t(std::atoll(argv[3])), manner);
  }
  ::testing::InitGoogleTest(&argc, argv);
  XClipboardOwner::Server server(BRAMBLECOT_XVFB);
  QApplication app(argc, argv);
  // An owner held back on purpose is waited for however long the machine
  // takes to get to its release.
  PasteReader::setPatience(20s);
  return RUN_ALL_TESTS();
}
