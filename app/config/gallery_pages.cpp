// The config editor in the gallery: config mode with every kind of mark,
// scrolled sideways to show both fades, hook mode, and the placeholder.

#include "config/gallery_pages.hpp"

#include "config/config_text_view.hpp"
#include "config/copy_buttons.hpp"
#include "visual/memory_board.hpp"

#include <QBoxLayout>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace {

const QString sample = QStringLiteral(
    "[Interface]\n"
    "# home tunnel\n"
    "PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
    "PublicKey = HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=\n"
    "Address = 10.0.0.2/32\n"
    "DNS = 10.0.0.1\n"
    "SaveConfig = true\n"
    "\n"
    "[Peer]\n"
    "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
    "AllowedIPs = 10.0.0.0/24, 192.168.77.0/24, fd00:77::/64, 172.16.0.0/12, 10.200.0.0/16\n"
    "Endpoint = {host}:51820\n"
    "PersistentKeepalive = 25\n"
    "\n"
    "[Relay]\n[Backup]\n[Office]\n[Lab]\n[Cabin]\n[Studio]\n[Harbour]\n");

QString onDisk() {
  QString disk = sample;
  disk.replace("Address = 10.0.0.2/32", "Address = 10.0.0.9/32");
  disk.replace("DNS = 10.0.0.1", "DNS = 1.1.1.1");
  return disk;
}

ConfigTextView::Inputs inputs(ColorScheme scheme, const QString& text, const QString& disk) {
  ConfigTextView::Inputs in;
  in.text = text;
  in.disk = disk;
  in.tint = Theme::tunnelColour(scheme, 0);
  in.ground = Theme::ground(scheme);
  in.clashes = {{"192.168.77.0/24", "# 192.168.77.0/24 is also the network you are on"}};
  in.placeholder = QStringLiteral("[Interface]");
  in.scheme = scheme;
  return in;
}

std::unique_ptr<QWidget> editor(ColorScheme scheme, const QString& text, bool hook, double sideways) {
  // The hook page matches its disk; the config pages show two edited lines.
  auto view = std::make_unique<ConfigTextView>(inputs(scheme, text, hook ? text : onDisk()), hook);
  if (sideways > 0) {
    // Scrolled once the gallery has shown and laid it out.
    QTextEdit* edit = view->editor();
    QTimer::singleShot(0, edit, [edit, sideways] {
      QScrollBar* bar = edit->horizontalScrollBar();
      bar->setValue(int(bar->maximum() * sideways));
    });
  }
  return view;
}

// A clipboard and a still clock for pressed copy buttons: the gallery never
// touches the desktop's clipboard, and "Copied" stays put.
PlatformPasteboard::MemoryBoard& stillBoard() {
  static PlatformPasteboard::MemoryBoard board;
  return board;
}
Motion::SteppedTimeline& stillTime() {
  static Motion::SteppedTimeline timeline;
  return timeline;
}
CopyConfirmation::Outside stillDesk() { return {&stillBoard(), &stillTime(), [] {}}; }
// Presses a copy button and lets its look settle on "Copied".
void pressed(QAbstractButton* button) {
  button->click();
  stillTime().advance(0.5);
}

std::unique_ptr<QWidget> copyButtons(ColorScheme scheme) {
  auto page = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(page.get());
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);
  auto* discs = new QHBoxLayout();
  discs->setSpacing(14);
  for (bool press : {false, true}) {
    auto* disc = new CopyDisc([] { return QStringLiteral("[Interface]\n"); }, "Copy this file", true, page.get(),
                              stillDesk());
    disc->setScheme(scheme);
    if (press) pressed(disc);
    discs->addWidget(disc);
  }
  discs->addStretch(1);
  column->addLayout(discs);
  for (bool press : {false, true}) {
    auto* card = new CopyCard("bramblecot://import/v2/X", 
                              "Scan the QR code with a device that holds this Mac's recovery passphrase, or click to "
                              "copy the link.",
                              true, page.get(), stillDesk());
    card->setScheme(scheme);
    if (press) pressed(card);
    column->addWidget(card);
  }
  column->addStretch(1);
  return page;
}

}  // namespace

void registerConfigGallery(std::vector<GalleryPage>& pages) {
  pages.push_back({"config-editor", QSize(520, 470), {},
                   [](ColorScheme s) { return editor(s, sample, false, 0); }});
  pages.push_back({"config-editor-scrolled", QSize(520, 250), {},
                   [](ColorScheme s) { return editor(s, sample, false, 0.5); }});
  pages.push_back({"config-editor-hook", QSize(520, 130), {},
                   [](ColorScheme s) {
                     return editor(s, "ip link set dev wg0 mtu 1380\nsudo -n /usr/local/bin/route-fix wg0\n[Peer]\n# x\n",
                                   true, 0);
                   }});
  pages.push_back({"copy-buttons", QSize(420, 300), {}, copyButtons});
  pages.push_back({"config-editor-placeholder", QSize(520, 60), {},
                   [](ColorScheme s) { return editor(s, {}, false, 0); }});
}
