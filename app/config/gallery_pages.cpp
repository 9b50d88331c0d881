// The config editor in the gallery: config mode with every kind of mark,
// scrolled sideways to show both fades, hook mode, and the placeholder.

#include "config/gallery_pages.hpp"

#include "config/config_editing_view.hpp"
#include "config/config_text_view.hpp"
#include "controls/copy_buttons.hpp"
#include "visual/memory_board.hpp"

#include <QBoxLayout>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace {

// Holds a network that also appears among the clashes in inputs(), so the clash mark has a line to
// land on.
const QString sample = QStringLiteral(
    "[Interface]\n"
    "# home tunnel\n"
    "PrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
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

// Changes two lines of the sample, so config pages built against this disk text show two changed
// lines.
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
  // The clash's range matches text inside the AllowedIPs line, and its note is the text shown over
  // that line.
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
    // A zero-delay shot runs only after the event loop turns, once the gallery has laid the editor
    // out. Because edit is the context object, the shot is dropped if the editor is destroyed
    // first.
    QTimer::singleShot(0, edit, [edit, sideways] {
      QScrollBar* bar = edit->horizontalScrollBar();
      // sideways is a fraction of the scroll range; for example, 0.5 with a maximum of 400 scrolls
      // to 200.
      bar->setValue(int(bar->maximum() * sideways));
    });
  }
  return view;
}

// A clipboard and a still clock for pressed copy buttons: the gallery never
// touches the desktop's clipboard, and "Copied" stays put.
PlatformPasteboard::MemoryBoard& stillBoard() {
  // A function-local static, so every copy button on every gallery page shares this one board.
  static PlatformPasteboard::MemoryBoard board;
  return board;
}
Motion::SteppedTimeline& stillTime() {
  // One timeline shared by all pages; it moves only when advance is called.
  static Motion::SteppedTimeline timeline;
  return timeline;
}
CopyConfirmation::Outside stillDesk() {
  return {&stillBoard(), &stillTime(), [] {}};
}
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
  // Each kind of button is shown twice, first as it rests, then pressed.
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

// --- The config editing sheet, answered from memory.

const QString farSample = QStringLiteral(
    "[Interface]\n"
    "PrivateKey = 3ftINid1Kja71dNUEUDCa2YXFAbXNGSsn0qbKvMT70M=\n"
    "Address = 10.200.1.1/32\n"
    "ListenPort = 51821\n"
    "\n"
    "[Peer]\n"
    "PublicKey = djGXlnnlny1SqvI5efqN8pzkK2uY5t5VfXtLat2nixE=\n"
    "AllowedIPs = 10.200.1.2/32\n");

const QString storedHooks = QStringLiteral(
    "PreUp = logger \"coming up\"\n"
    "# PostUp = sudo -n /usr/local/bin/route-fix wg2\n"
    "PostUp = ip link set dev wg2 mtu 1380\n");

// A store that answers at once, or never when `answers` is false; reads of
// this side or of the hooks are refused with `refusal` when it is set.
ConfigEditing::Store memoryStore(bool answers, std::optional<std::string> refusal = std::nullopt) {
  using Text = ConfigEditing::Store::Text;
  ConfigEditing::Store store;
  store.config = [answers, refusal](bool remote, std::function<void(Text)> done) {
    // With answers false, done is never called, so the sheet stays in its loading state.
    if (!answers) return;
    // Only the local side is refused; a remote read still gets farSample.
    if (!remote && refusal) return done(Text(std::unexpect, DaemonFace::Refused{*refusal}));
    done((remote ? farSample : sample).toStdString());
  };
  store.writeConfig = [](std::string, bool, std::function<void(ConfigEditing::Store::Written)> done) {
    // Every write is answered at once with std::nullopt.
    done(std::nullopt);
  };
  store.hooks = [answers, refusal](std::function<void(Text)> done) {
    if (!answers) return;
    // Unlike config, the hooks read is refused whenever a refusal is set.
    if (refusal) return done(Text(std::unexpect, DaemonFace::Refused{*refusal}));
    done(storedHooks.toStdString());
  };
  store.writeHooks = [](std::string, std::function<void(ConfigEditing::Store::Written)> done) { done(std::nullopt); };
  return store;
}

Proto::TunnelState galleryTunnel(bool purchased) {
  Proto::TunnelState tunnel;
  // The purchased tunnel is wg2 in slot 2 with an issued value, which matches the interface the
  // stored hooks name.
  tunnel.name = purchased ? "wg2" : "wg4";
  tunnel.slot = purchased ? 2 : 4;
  if (purchased) tunnel.issued = Proto::Issued{};
  return tunnel;
}

// A sheet in a state: `setUp` runs on the loaded model, then the look
// settles on the still clock.
std::unique_ptr<QWidget> sheet(ColorScheme scheme, bool purchased, ConfigEditing::Store store,
                               const std::function<void(ConfigEditing&)>& setUp = {}) {
  // The sheet carries its own single clash and a default Row, and shares the still clock and desk
  // with the copy buttons.
  auto view = std::make_unique<ConfigEditingView>(
      std::move(store), galleryTunnel(purchased),
      std::vector<Syntax::Clash>{{"192.168.77.0/24", "# Collides with this network (Home)"}}, ConfigEditing::Row{},
      nullptr, stillTime(), stillDesk());
  view->setScheme(scheme);
  // appear runs first, so setUp works on a model the store has already answered.
  view->model().appear();
  if (setUp) setUp(view->model());
  // Advancing one step settles any animation before the gallery shows the page.
  stillTime().advance(1);
  return view;
}

}  // namespace

void registerConfigGallery(std::vector<GalleryPage>& pages) {
  // Each page pairs a name and a size with a builder called once per colour scheme.
  pages.push_back({"config-editor", QSize(520, 470), {}, [](ColorScheme s) { return editor(s, sample, false, 0); }});
  pages.push_back(
      {"config-editor-scrolled", QSize(520, 250), {}, [](ColorScheme s) { return editor(s, sample, false, 0.5); }});
  pages.push_back(
      {"config-editor-hook", QSize(520, 130), {}, [](ColorScheme s) {
         return editor(s, "ip link set dev wg0 mtu 1380\nsudo -n /usr/local/bin/route-fix wg0\n[Peer]\n# x\n", true, 0);
       }});
  using Side = ConfigEditing::Side;
  pages.push_back(
      {"config-sheet-local", QSize(580, 490), {}, [](ColorScheme s) { return sheet(s, false, memoryStore(true)); }});
  pages.push_back({"config-sheet-local-unsaved", QSize(580, 490), {}, [](ColorScheme s) {
                     return sheet(s, false, memoryStore(true), [](ConfigEditing& m) {
                       // The draft's text is copied, then edited and handed back, so the sheet
                       // shows an unsaved local change.
                       QString text = m.draft(Side::local)->text;
                       m.edit(Side::local, text.replace("DNS = 10.0.0.1", "DNS = 10.0.0.53"));
                     });
                   }});
  pages.push_back({"config-sheet-remote", QSize(580, 540), {}, [](ColorScheme s) {
                     return sheet(s, false, memoryStore(true), [](ConfigEditing& m) { m.pick(Side::remote); });
                   }});
  pages.push_back(
      {"config-sheet-loading", QSize(580, 490), {}, [](ColorScheme s) { return sheet(s, false, memoryStore(false)); }});
  pages.push_back({"config-sheet-refused", QSize(580, 560), {}, [](ColorScheme s) {
                     return sheet(s, false, memoryStore(true, "The daemon is not answering."));
                   }});
  pages.push_back(
      {"config-sheet-hooks", QSize(580, 360), {}, [](ColorScheme s) { return sheet(s, true, memoryStore(true)); }});
  pages.push_back({"config-sheet-hooks-unsaved", QSize(580, 360), {}, [](ColorScheme s) {
                     return sheet(s, true, memoryStore(true), [](ConfigEditing& m) {
                       // Two arm changes and one hook edit leave the hooks list unsaved.
                       m.setArmed(0, false);
                       m.editHook(3, "logger \"gone\"");
                       m.setArmed(3, true);
                     });
                   }});
  pages.push_back({"config-sheet-hooks-loading", QSize(580, 440), {}, [](ColorScheme s) {
                     // The refusal applies to the local config read as well as the hooks read.
                     return sheet(s, true, memoryStore(true, "no tunnel is named wg2"));
                   }});
  pages.push_back({"copy-buttons", QSize(420, 300), {}, copyButtons});
  pages.push_back(
      {"config-editor-placeholder", QSize(520, 60), {}, [](ColorScheme s) { return editor(s, {}, false, 0); }});
  registerImportGallery(pages);
}
