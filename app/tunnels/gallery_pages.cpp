#include "tunnels/gallery_pages.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "tunnels/policy_button.hpp"
#include "tunnels/policy_gallery_pages.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/tunnels_plate.hpp"

namespace {

using Tunnel::CardValues;
using Tunnel::Finding;

// Pictures hold still: every page runs on one stepped timeline.
Motion::SteppedTimeline& stillTime() {
  static Motion::SteppedTimeline timeline;
  return timeline;
}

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

const Finding collisions{Finding::Grade::stops,
                         "Collisions",
                         {{"Home and Office both claim 10.0.0.0/8", {}},
                          {"Home collides with Cafe Wi-Fi (10.0.0.0/16)", {}}}};
const Finding warnings{Finding::Grade::degrades,
                       "Warnings",
                       {{"Home sends a keepalive every 5s, which spends radio on nothing", {}},
                        {"Office's DNS config conflicts with this tunnel's",
                         "If you want this tunnel's config to provide the DNS servers, remove the DNS = line."}}};

// A column of cards on the window ground.
std::unique_ptr<QWidget> column(ColorScheme scheme, const std::vector<CardValues>& cards) {
  auto page = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(page.get());
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(2);
  for (const CardValues& values : cards) {
    auto* card = new TunnelCard(values, {}, page.get(), stillTime());
    card->setScheme(scheme);
    layout->addWidget(card);
  }
  layout->addStretch(1);
  return page;
}

void cardPage(std::vector<GalleryPage>& pages, const char* name, int height, std::vector<CardValues> cards) {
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
  tunnel.desiredUp = tunnel.actuallyUp = true;
  tunnel.lastHandshakeAgeSecs = 4;
  tunnel.issued = Proto::Issued{};
  tunnel.issued->id = "id-wg9";
  tunnel.issued->region = "nl-ams";
  tunnel.issued->regionLabel = "Amsterdam";
  tunnel.issued->termEndsAt = 1'760'000'000 + 12 * 86400 + 60;
  return tunnel;
}

// A plate in a pane-sized page; the frames it reports go nowhere.
void platePage(std::vector<GalleryPage>& pages, const char* name, int height, PlateValues values) {
  pages.push_back({name, QSize(620, height), {}, [values](ColorScheme scheme) {
                     auto page = std::make_unique<QWidget>();
                     auto* layout = new QVBoxLayout(page.get());
                     layout->setContentsMargins(0, 12, 0, 0);
                     const seams::Clock clock = [] { return seams::Instant(std::chrono::seconds(1'760'000'000)); };
                     auto* plate = new TunnelsPlate({}, clock, page.get(), page.get(), stillTime());
                     plate->setScheme(scheme);
                     plate->setValues(values);
                     layout->addWidget(plate);
                     layout->addStretch(1);
                     return page;
                   }});
}

}  // namespace

void registerTunnelsGallery(std::vector<GalleryPage>& pages) {
  registerPolicyGallery(pages);
  CardValues closed = home();
  CardValues on = amsterdam();
  on.wanted = true;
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
  CardValues endedPlain = renew;
  endedPlain.renews = false;
  cardPage(pages, "tunnel-card-raising-and-ended", 260, {raising, renew, endedPlain});

  CardValues badged = amsterdam();
  badged.badges = {{"", "New, not switched on yet", std::string("New")},
                   {"autostartstop", "Starts on its own", std::nullopt},
                   {"lock.shield", "Private DNS on", std::nullopt},
                   {"line.3.horizontal.decrease.circle", "Filtering on", std::nullopt}};
  CardValues longTitle = home();
  longTitle.title = "<b>A tunnel with a rather long name</b>";
  longTitle.note = "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, fd00::/8, 100.64.0.0/10";
  longTitle.badges = {{"autostartstop", "Starts on its own", std::nullopt}};
  cardPage(pages, "tunnel-card-badges", 180, {badged, longTitle});

  pages.push_back({"tunnel-switch-tints", QSize(300, 60), {}, [](ColorScheme scheme) {
                     auto page = std::make_unique<QWidget>();
                     auto* row = new QHBoxLayout(page.get());
                     row->setSpacing(18);
                     struct Shown {
                       bool on, raising, enabled;
                     };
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

  pages.push_back({"tunnels-row-menu", QSize(240, 200), {}, [](ColorScheme scheme) {
                     Proto::TunnelState home = ownTunnel("wg0", "Home", {"10.0.0.0/8"});
                     home.desiredUp = true;
                     return std::unique_ptr<QWidget>(TunnelsPlate::rowMenu(home, true, {}, scheme));
                   }});
}
