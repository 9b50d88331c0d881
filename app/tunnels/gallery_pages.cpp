/*
 * Registers the gallery pictures of the tunnels views. Each page is a name, a size and a maker
 * that builds a fresh widget for a given color scheme, so one page can be drawn in every scheme.
 * Card, switch, plate and menu pages build their widgets straight from fixed values. Pane and
 * notice pages build a whole TunnelsPaneView over a still daemon, a secret keeper holding nothing
 * and service jobs that answer at once. Clocks are held or made to leap, so each picture shows
 * what a view settles on rather than a frame of an animation.
 */
#include "tunnels/gallery_pages.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <QApplication>
#include <QLocale>

#include "account/keys.hpp"
#include "daemon_fake.hpp"
#include "defaults/defaults.hpp"
#include "tunnels/blurred.hpp"
#include "tunnels/notice.hpp"
#include "tunnels/policy_button.hpp"
#include "tunnels/policy_gallery_pages.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnels_pane_view.hpp"
#include "tunnels/tunnels_plate.hpp"
#include "visual/symbol_names.hpp"

namespace {

using Tunnel::CardValues;
using Tunnel::Finding;

CardValues home() {
  CardValues v;
  v.name = "wg0";
  v.title = "Home";
  v.note = "10.0.0.0/8, 192.168.7.0/24";
  v.details = {{"Carries", "10.0.0.0/8, 192.168.7.0/24"}, {"Interface", "wg0"}};
  return v;
}

CardValues amsterdam() {
  CardValues v;
  v.name = "wg9";
  v.title = "Amsterdam";
  v.flag = "🇳🇱";
  v.note = "Term ends in 12 days";
  v.details = {{"Carries", "Everything not claimed elsewhere"}, {"Egress location", "Amsterdam"}};
  return v;
}

// Shared by several cards below; only the second warning carries help text, so both the plain and
// the advised line forms appear.
const Finding collisions{
    Finding::Grade::stops,
    "Collisions",
    {{"Home and Office both claim 10.0.0.0/8", {}}, {"Home collides with Cafe Wi-Fi (10.0.0.0/16)", {}}}};
const Finding warnings{Finding::Grade::degrades,
                       "Warnings",
                       {{"Home sends a keepalive every 5s, which spends radio on nothing", {}},
                        {"Office's DNS config conflicts with this tunnel's",
                         "If you want this tunnel's config to provide the DNS servers, remove the DNS = line."}}};

// A column of cards on the window ground.
std::unique_ptr<QWidget> column(ColorScheme scheme, const std::vector<CardValues>& cards) {
  auto page = std::make_unique<QWidget>();
  // The layout and every card are parented to the page, so the returned unique_ptr owns all of
  // them through Qt's parent chain.
  auto* layout = new QVBoxLayout(page.get());
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(2);
  for (const CardValues& values : cards) {
    auto* card = new TunnelCard(values, {}, page.get(), stillTime());
    card->setScheme(scheme);
    layout->addWidget(card);
  }
  // The stretch takes the spare height, keeping the cards at the top of a taller page.
  layout->addStretch(1);
  return page;
}

void cardPage(std::vector<GalleryPage>& pages, const char* name, int height, std::vector<CardValues> cards) {
  // cards is captured by value, so the maker can run again for each scheme after the caller's
  // vector is gone.
  pages.push_back({name, QSize(460, height), {}, [cards](ColorScheme scheme) { return column(scheme, cards); }});
}

Proto::TunnelState ownTunnel(std::string name, std::string label, std::vector<std::string> addresses) {
  Proto::TunnelState tunnel;
  tunnel.name = std::move(name);
  tunnel.label = std::move(label);
  tunnel.allowedIps = std::move(addresses);
  return tunnel;
}

Proto::TunnelState boughtTunnel() {
  Proto::TunnelState tunnel = ownTunnel("wg9", "Amsterdam", {"0.0.0.0/0"});
  tunnel.defaultRoute = true;
  // The chained assignment turns both the wanted and the actual state on.
  tunnel.desiredUp = tunnel.actuallyUp = true;
  tunnel.lastHandshakeAgeSecs = 4;
  // issued is engaged before its fields are written; writing through -> into an empty optional
  // would be undefined behaviour.
  tunnel.issued = Proto::Issued{};
  tunnel.issued->id = "id-wg9";
  tunnel.issued->region = "nl-ams";
  tunnel.issued->regionLabel = "Amsterdam";
  // Twelve days and a minute past the held wall time, which matches the twelve-day term note on
  // the amsterdam card.
  tunnel.issued->termEndsAt = 1'760'000'000 + 12 * 86400 + 60;
  return tunnel;
}

// The date the plate's terms are counted from, held still.
const seams::Timeline& termsDate() {
  // A function-local static, built on first use and kept to exit, so the reference handed to every
  // plate stays valid.
  static const seams::SteppedTimeline held{0, 1'760'000'000 - 978'307'200};  // Unix 1'760'000'000
  return held;
}

// A plate in a pane-sized page; the frames it reports go nowhere.
void platePage(std::vector<GalleryPage>& pages, const char* name, int height, PlateValues values) {
  pages.push_back({name, QSize(620, height), {}, [values](ColorScheme scheme) {
                     auto page = std::make_unique<QWidget>();
                     auto* layout = new QVBoxLayout(page.get());
                     layout->setContentsMargins(0, 12, 0, 0);
                     auto* plate = new TunnelsPlate({}, termsDate(), page.get(), page.get(), stillTime());
                     plate->setScheme(scheme);
                     plate->setValues(values);
                     layout->addWidget(plate);
                     layout->addStretch(1);
                     return page;
                   }});
}

// A timeline on which every animation has always just finished: each
// reading of the time is later than the last, so a picture shows what a
// view settles on. Waits never fire.
class SettledTimeline final : public Motion::Timeline {
 public:
  // Each reading returns 60 more than the last (60, 120, 180, …), so anything started at one
  // reading has long finished by the next; at is mutable so that the const now() can advance it.
  double now() const override { return at += 60; }
  seams::Instant wall() const override { return fixed.wall(); }
  // The callback is dropped and the ticket's cancel does nothing, so a delayed action never runs
  // and cancelling it is harmless.
  std::unique_ptr<Motion::Ticket> after(double, std::function<void()>) override {
    struct Never final : Motion::Ticket {
      void cancel() override {}
    };
    return std::make_unique<Never>();
  }
  // Jobs handed to later are dropped the same way.
  void later(seams::Seconds, seams::Job) override {}

 private:
  mutable double at = 0;
  // Holds the wall clock still.
  Motion::SteppedTimeline fixed;
};

SettledTimeline& settledTime() {
  // One timeline for every picture, so its readings keep rising from one picture to the next.
  static SettledTimeline timeline;
  return timeline;
}

// A secret keeper holding nothing.
class EmptyStore final : public SecretStore {
 public:
  // Storing always fails, reading and removing find nothing, and listing succeeds with an empty
  // list.
  KeychainStatus keep(const KeychainItem&, std::span<const std::uint8_t>) override { return keychain::failed; }
  KeychainStatus remove(const KeychainItem&) override { return keychain::notFound; }
  Read read(const KeychainItem&) override { return {}; }
  Listing list(std::string_view) override { return {keychain::stored, {}}; }
};

// One account store for every picture, kept for the program's life: its
// answers come back through the event loop and find it there.
Keys& stillKeys() {
  // Each job is posted to the application object with a queued connection, so it runs on a later
  // loop turn rather than inside the call that made it.
  static Keys* keys = new Keys(
      nullptr, std::make_unique<EmptyStore>(),
      [](seams::Job job) { QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection); },
      [](std::string_view) {});
  return *keys;
}

class StillJobs final : public Services::Jobs {
 public:
  // Public so PanePicture can set the engine state the scene asks for.
  Services::Engine state = Services::Engine::running;
  Services::Engine engine() override { return state; }
  bool legacyJob() override { return false; }
  // Enrolling and withdrawing call their answer at once with an empty value.
  void enroll(Services::Answer answer) override { answer(std::nullopt); }
  void withdraw(Services::Answer answer) override { answer(std::nullopt); }
  std::optional<std::string> openLoginItems() override { return std::nullopt; }
  std::optional<std::string> openAtLogin() override { return std::nullopt; }
  bool opensAtLogin() override { return false; }
};

struct PaneScene {
  std::optional<std::vector<Proto::TunnelState>> tunnels = std::nullopt;  // none: the daemon has not answered
  // The tunnel whose card starts open; none leaves every card closed.
  std::optional<std::string> opened = std::nullopt;
  std::optional<DaemonTrouble> trouble = std::nullopt;
  Services::Engine engine = Services::Engine::running;
};

// The whole tunnels page over a still daemon, in a window of the picture's size.
class PanePicture : public QWidget {
 public:
  PanePicture(const PaneScene& scene, ColorScheme scheme, QSize size) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::ground(scheme));
    palette.setColor(QPalette::WindowText, Theme::ink(scheme));
    setPalette(palette);
    // With no tunnels in the scene the report stays unset, which is the picture of a daemon that
    // has not answered.
    if (scene.tunnels) {
      daemon.report = Proto::State{};
      daemon.report->tunnels = *scene.tunnels;
    }
    daemon.troubleNow = scene.trouble;
    jobs.state = scene.engine;
    // Held still: its waits never run.
    wall.setWall(seams::Instant(std::chrono::seconds(1'760'000'000)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parts are members built before the constructor body runs, so every reference handed to
    // the view is already valid.
    view = new TunnelsPaneView(TunnelsPane::Parts{daemon, keys, plane, doors, defaults, wall, true,
                                                  Tunnel::titleCollator(QLocale(QLocale::English))},
                               services, {}, this, settledTime());
    layout->addWidget(view);
    if (scene.opened) view->model().setOpened(scene.opened);
    // WA_DontShowOnScreen lets show() lay out and polish the widget without a window appearing.
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(size);
    show();
    // The page lays itself out over a few turns: the plate reports its
    // frame, the pane places the bite and the paddings from it.
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // The page reads the parts below: it goes first.
  ~PanePicture() override { delete view; }
  // Declared before the members the view reads, so it would be destroyed after them were it not
  // deleted first in the destructor.
  TunnelsPaneView* view;

 private:
  // Says what the picture needs and never answers.
  DaemonFake daemon;
  seams::SteppedTimeline wall;
  Keys& keys = stillKeys();
  MemoryDefaults defaults;
  // Members are built in declaration order, and plane comes after keys, defaults and wall, so the
  // references it takes are ready.
  Plane plane{keys, defaults, wall};
  Doors doors;
  StillJobs jobs;
  // Likewise built after defaults and jobs, which it reads.
  Services services{defaults, jobs, false};
};

// Each call of the maker builds a new PanePicture from the captured scene and size, handed back in
// a unique_ptr.
void panePage(std::vector<GalleryPage>& pages, const char* name, QSize size, PaneScene scene) {
  pages.push_back({name, size, {}, [scene, size](ColorScheme scheme) {
                     return std::unique_ptr<QWidget>(new PanePicture(scene, scheme, size));
                   }});
}

std::vector<Proto::TunnelState> paneTunnels() {
  std::vector<Proto::TunnelState> tunnels = {ownTunnel("wg0", "Home", {"10.0.0.0/8", "192.168.7.0/24"}),
                                             ownTunnel("wg1", "Office", {"172.16.0.0/12"}), boughtTunnel()};
  // Office is the one own tunnel switched on, with a recent handshake; Home stays off.
  tunnels[1].desiredUp = tunnels[1].actuallyUp = true;
  tunnels[1].lastHandshakeAgeSecs = 20;
  return tunnels;
}

// A notice of its own over a blurred page of three cards.
void noticePage(std::vector<GalleryPage>& pages, const char* name, QString text, std::vector<QString> titles) {
  const QSize size(620, 560);
  pages.push_back({name, size, {}, [size, text, titles](ColorScheme scheme) {
                     PaneScene scene;
                     scene.tunnels = paneTunnels();
                     auto* picture = new PanePicture(scene, scheme, size);
                     // The view is blurred behind the notice that is laid over it.
                     auto* blur = new Blurred(picture->view, settledTime());
                     blur->setOn(true);
                     std::vector<Notice::Act> acts;
                     // Each act shows its title and does nothing when chosen.
                     for (const QString& title : titles) acts.push_back({title, [] {}});
                     auto* notice = new Notice(text, std::move(acts), {}, picture, settledTime());
                     notice->setScheme(scheme);
                     // The notice covers the whole picture and is raised above the blurred view.
                     notice->setGeometry(picture->rect());
                     notice->show();
                     notice->raise();
                     // One pass of the event loop runs the work that show and raise posted before
                     // the picture is handed back.
                     QApplication::processEvents();
                     return std::unique_ptr<QWidget>(picture);
                   }});
}

}  // namespace

void registerTunnelsGallery(std::vector<GalleryPage>& pages) {
  // The policy pages are registered first, so they come before the tunnel pages in the list.
  registerPolicyGallery(pages);
  CardValues closed = home();
  CardValues on = amsterdam();
  on.wanted = true;
  // A closed card beside one that is switched on.
  cardPage(pages, "tunnel-card-closed", 180, {closed, on});

  CardValues open = home();
  open.open = true;
  open.findings = {collisions, warnings};
  open.footnote = "Turned off by you\nDNS is held by Office";
  cardPage(pages, "tunnel-card-open-findings", 470, {open});

  CardValues stopped = home();
  stopped.findings = {collisions};
  CardValues raisedNote = home();
  raisedNote.title = "Office";
  raisedNote.findings = {collisions};
  // Three cards with the same collisions, differing in the raised state: none, a note and a stop.
  raisedNote.raised = Raised::note;
  raisedNote.wanted = true;
  CardValues raisedStop = home();
  raisedStop.title = "Lab";
  raisedStop.raised = Raised::stop;
  raisedStop.findings = {collisions};
  cardPage(pages, "tunnel-card-stopped-and-raised", 260, {stopped, raisedNote, raisedStop});

  CardValues raising = amsterdam();
  raising.wanted = true;
  raising.raising = true;
  CardValues renew = amsterdam();
  renew.note = "Term ended";
  renew.ended = "Renew now";
  renew.renews = true;
  // A copy of the ended card with renews turned off, so the same ended term appears with and
  // without renewal.
  CardValues endedPlain = renew;
  endedPlain.renews = false;
  cardPage(pages, "tunnel-card-raising-and-ended", 260, {raising, renew, endedPlain});

  CardValues badged = amsterdam();
  // The first badge gives an empty symbol name and a short word; the other three name a symbol and
  // leave the word out.
  badged.badges = {{"", "New, not switched on yet", std::string("New")},
                   {Symbols::autostartstop, "Starts on its own", std::nullopt},
                   {Symbols::lockShield, "Private DNS on", std::nullopt},
                   {Symbols::line3HorizontalDecreaseCircle, "Filtering on", std::nullopt}};
  CardValues longTitle = home();
  longTitle.title = "<b>A tunnel with a rather long name</b>";
  longTitle.note = "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, fd00::/8, 100.64.0.0/10";
  longTitle.badges = {{Symbols::autostartstop, "Starts on its own", std::nullopt}};
  cardPage(pages, "tunnel-card-badges", 205, {badged, longTitle});

  pages.push_back({"tunnel-switch-tints", QSize(300, 60), {}, [](ColorScheme scheme) {
                     auto page = std::make_unique<QWidget>();
                     auto* row = new QHBoxLayout(page.get());
                     row->setContentsMargins(12, 12, 12, 12);
                     row->setSpacing(18);
                     struct Shown {
                       bool on, raising, enabled;
                     };
                     // Four switches: on, off, on while raising, and off and disabled.
                     for (const Shown& s : {Shown{true, false, true}, Shown{false, false, true},
                                            Shown{true, true, true}, Shown{false, false, false}}) {
                       auto* made = new TunnelSwitch(s.on, {}, s.raising, page.get(), stillTime());
                       made->setScheme(scheme);
                       made->setEnabled(s.enabled);
                       row->addWidget(made);
                     }
                     auto* button = new PolicyButton({}, page.get(), stillTime());
                     button->setScheme(scheme);
                     row->addWidget(button);
                     row->addStretch(1);
                     return page;
                   }});

  PlateValues loading;
  loading.loading = true;
  loading.loadingWords = "Waking the tunnel service…";
  loading.holding = 300;
  platePage(pages, "tunnels-plate-loading-held", 460, loading);

  platePage(pages, "tunnels-plate-empty", 220, PlateValues{});

  PlateValues three;
  three.tunnels = {ownTunnel("wg0", "Home", {"10.0.0.0/8"}), ownTunnel("wg1", "Office", {"172.16.0.0/12"}),
                   boughtTunnel()};
  three.tunnels[1].desiredUp = three.tunnels[1].actuallyUp = true;
  three.opened = "wg0";
  three.autoOn = {"wg1"};
  platePage(pages, "tunnels-plate-three-cards", 640, three);

  PlateValues syncing;
  syncing.syncing = true;
  syncing.synced = "Looking for purchased tunnels…";
  platePage(pages, "tunnels-plate-syncing", 220, syncing);

  // At its own size, as it pops.
  pages.push_back({"tunnels-row-menu", QSize(), {}, [](ColorScheme scheme) {
                     // The menu is wrapped in a unique_ptr, which deletes it once the gallery
                     // drops the picture.
                     Proto::TunnelState home = ownTunnel("wg0", "Home", {"10.0.0.0/8"});
                     home.desiredUp = true;
                     return std::unique_ptr<QWidget>(TunnelsPlate::rowMenu(home, true, {}, scheme));
                   }});

  // PaneScene{} leaves tunnels unset, so the daemon has no report; the next page passes an empty
  // list instead, an answered report with no tunnels.
  panePage(pages, "tunnels-pane-loading", QSize(620, 560), PaneScene{});
  panePage(pages, "tunnels-pane-empty", QSize(620, 560), PaneScene{std::vector<Proto::TunnelState>{}});
  // Tall enough that the status disc rests clear of the plate (u = 0).
  panePage(pages, "tunnels-pane-three-cards-bite-clear", QSize(620, 760), PaneScene{paneTunnels(), std::string("wg0")});
  // So short that the disc rests wholly over the plate (u = 1).
  panePage(pages, "tunnels-pane-three-cards-bite-over", QSize(620, 420), PaneScene{paneTunnels(), std::string("wg0")});
  // Both trouble pages show a daemon that is not running and differ only in the engine state:
  // absent here, needing approval in the next.
  panePage(pages, "tunnels-pane-trouble-no-button", QSize(620, 560),
           PaneScene{paneTunnels(), std::nullopt, DaemonTrouble::notRunning(), Services::Engine::absent});
  panePage(pages, "tunnels-pane-trouble-one-button", QSize(620, 560),
           PaneScene{paneTunnels(), std::nullopt, DaemonTrouble::notRunning(), Services::Engine::needsApproval});
  // One notice has three acts under a short line; the next has a single act under a much longer
  // text.
  noticePage(pages, "notice-three-acts", "Bramblecot's daemon is not answering.",
             {"Restart It", "Open Login Items", "Later"});
  noticePage(pages, "notice-long-text",
             "Bramblecot's daemon has not answered for a while. It may be busy bringing a tunnel up, or it may "
             "have stopped; restarting it usually helps, and your tunnels come back as they were.",
             {"Restart It"});
}
