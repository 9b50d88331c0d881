// Multi-line text pasted from the X clipboard into each of the app's
// editors, and the config editor's paste read off the window's thread.
// The offscreen platform has no X clipboard, so this program starts an X
// server of its own (Xvfb, found at build time) and second copies of itself
// that own the clipboard there, and stops them by pid.

#include "account/privacy_editing.hpp"
#include "config/code_box.hpp"
#include "config/config_text_view.hpp"
#include "config/editor_text.hpp"
#include "x_clipboard_owner.hpp"

#include <QApplication>
#include <QClipboard>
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
#include <string>

namespace {

// What the other client offers: plain text of three lines, and rich forms
// that say something else, which no editor may take.
const QString offered = QStringLiteral("one.example\ntwo.example\nthree.example\n");

struct Editor {
  const char* name;
  // Makes the editor in `window`; returns the widget to paste into and
  // reads back its text.
  std::function<std::pair<QWidget*, std::function<QString()>>(QWidget& window)> make;
};

TEST(PasteFromX, MultiLineTextLandsPlainInEveryEditor) {
  XClipboardOwner::Owner owner({"--own-clipboard"});
  ASSERT_FALSE(QGuiApplication::clipboard()->ownsClipboard()) << "the paste must come from another client";
  const Editor editors[] = {
      {"the draft card's code box",
       [](QWidget& window) -> std::pair<QWidget*, std::function<QString()>> {
         auto* box = new CodeBox([](const QString&) {});
         window.layout()->addWidget(box);
         return {box, [box] { return box->toPlainText(); }};
       }},
      {"the config editor",
       [](QWidget& window) -> std::pair<QWidget*, std::function<QString()>> {
         ConfigTextView::Inputs in;
         in.setText = [](const QString&) {};
         in.tint = QColor(0x2563EB);
         auto* view = new ConfigTextView(in);
         window.layout()->addWidget(view);
         return {view->editor(), [view] { return view->text(); }};
       }},
      {"a DNS privacy domain box",
       [](QWidget& window) -> std::pair<QWidget*, std::function<QString()>> {
         auto* editing = new PrivacyEditing(
             PrivacyKind::offered(), PrivacyState::fresh(),
             [](const PrivacyState&) -> std::optional<std::string> { return std::nullopt; }, std::nullopt,
             PrivacyEditor::Hush{[] { return true; }, [] {}});
         window.layout()->addWidget(editing);
         DomainBox* box = editing->box(PrivacyEditor::List::allow);
         return {box, [box] { return box->toPlainText(); }};
       }},
  };
  for (const auto& editor : editors) {
    SCOPED_TRACE(editor.name);
    QWidget window;
    new QVBoxLayout(&window);
    auto [field, text] = editor.make(window);
    window.resize(480, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The config editor takes its paste once the text has been read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !text().isEmpty(); }));
    EXPECT_EQ(text().toStdString(), offered.toStdString());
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
                                                                   : XClipboardOwner::Manner::plain;
    return XClipboardOwner::ownWithXcb(XClipboardOwner::configText(std::atoll(argv[2])), std::size_t(std::atoll(argv[3])), manner);
  }
  ::testing::InitGoogleTest(&argc, argv);
  XClipboardOwner::Server server(BRAMBLECOT_XVFB);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
