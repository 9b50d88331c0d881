#pragma once
// The app's model of the tunnel daemon: the one-second status poll, the
// optimistic overlays (switch, removal, rename), trouble tracking, and one
// method per request a screen or service sends (see link/daemon_face.hpp).
// Lives on the main thread. Qt-free: the app plugs its event loop into the
// executor and the timeline (see seams/seams.hpp, seams/timeline.hpp).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/daemon_face.hpp"
#include "link/link.hpp"
#include "link/wifi.hpp"
#include "observers/lifetime.hpp"

class Daemon final : public DaemonFace {
 public:
  // Everything from outside. `link` and `wifi` must have been made with the
  // same executor and timeline, which outlives the model.
  Daemon(seams::Executor executor, seams::Timeline& timeline, std::unique_ptr<Link> link, std::unique_ptr<WiFi> wifi);
  // The app's model: the socket at Link::path(), NetworkManager for Wi-Fi.
  static std::unique_ptr<Daemon> make(seams::Executor executor, seams::Timeline& timeline);
  ~Daemon() override;

  void start() override;

  const std::optional<Proto::State>& state() const override { return state_; }
  const std::optional<Trouble>& trouble() const override { return trouble_; }
  const std::optional<Trouble>& faltering() const override { return faltering_; }
  const std::vector<Proto::TunnelState>& lastShown() const override;
  const std::map<std::string, std::vector<Proto::Sample>>& histories() const override { return histories_; }
  std::uint64_t historiesGeneration() const override { return historiesGeneration_; }
  const std::vector<Proto::TunnelState>& tunnels() const override;
  const TunnelSights& sights() const override;
  const TunnelSights& reportedSights() const override { return reportedSights_; }

  // How many polls have ended, each having taken what its status asking
  // brought: a report that is the last one again tells its watchers
  // nothing.
  std::uint64_t polled() const { return polled_; }

  // Private to the model in spirit; readable for screens that need them.
  bool watching() const { return watching_; }
  bool ticking() const { return ticking_; }
  const std::optional<seams::Instant>& troubledSince() const { return troubledSince_; }
  const std::map<std::string, Pending>& pending() const { return pending_; }
  const std::map<std::string, seams::Instant>& removed() const { return removed_; }
  const std::map<std::string, Renamed>& renamed() const { return renamed_; }

  FiguresHold holdFigures() override;
  // Whether some hold of the figures stands.
  bool figuresHeld() const { return *figureHolds_ > 0; }

  void expect(const std::string& tunnel, bool up) override;

  void removeTunnel(std::string tunnel, Done<Words> done) override;
  void setLabel(std::string tunnel, std::optional<std::string> label, Done<Words> done) override;
  void addTunnel(std::string name, std::string config, std::optional<std::string> remote, Done<Words> done) override;
  void keepIssued(Proto::Issued issued, Done<Words> done) override;
  void installCli(Done<Words> done) override;
  void removeCli(Done<Words> done) override;
  void writeConfig(std::string tunnel, std::string config, bool remote, Done<Words> done) override;
  void writeHooks(std::string tunnel, std::string hooks, Done<Words> done) override;
  void rememberNetworks(std::vector<Proto::Place> networks, Done<Words> done) override;
  void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, Done<Words> done) override;
  void force(std::string tunnel, std::optional<Proto::Force> direction, Done<bool> done) override;
  void config(std::string tunnel, bool remote, Done<std::expected<std::string, Refused>> done) override;
  void hooks(std::string tunnel, Done<std::expected<std::string, Refused>> done) override;
  void material(Done<std::optional<Material>> done) override;
  void policies(Done<std::optional<Proto::Policies>> done) override;
  void networks(Done<std::vector<Proto::Place>> done) override;
  void installIssued(std::string config, Proto::Issued issued, Done<Installed> done) override;
  void readHistories(std::vector<std::string> tunnels, std::function<void()> done = {}) override;
  // Read off the main thread (see WiFi::knownNetworks).
  void knownWifi(Done<std::vector<std::string>> done) override;
  bool knownWifiMayHaveChanged() const override;
  // Bounded by `quitting` from this call, whatever the link was busy with.
  void standDown(std::function<void()> done = {}) override;

 private:
  void tick();
  void askStatus();
  // `sights` were found on the link's thread; `repeated`, the reply's line
  // was the last one's.
  void afterStatus(Link::Outcome outcome, TunnelSights sights, bool repeated);
  void endPoll();
  void watchWhileRaising(std::function<void()> then);
  void settle(const Proto::State& state);
  void noteTrouble(std::optional<Trouble> trouble);
  void showTrouble();

  void ask(Proto::Request request, std::function<void(Link::Outcome)> then);
  // `then`, run after the outcome has been recorded as trouble or its end.
  std::function<void(Link::Outcome)> recording(std::function<void(Link::Outcome)> then);
  void confirm(Proto::Request request, std::function<void(std::optional<std::string>)> then);
  void historyFrom(std::shared_ptr<std::vector<std::string>> tunnels, std::size_t next,
                   std::shared_ptr<std::map<std::string, std::vector<Proto::Sample>>> found,
                   std::function<void()> done);

  void setState(std::optional<Proto::State> state, TunnelSights sights = {});
  // After a report is taken: the overlays it settles, the view shown, and
  // the list it replaced handed back to the link once nothing shows it.
  void settled();
  // The first hold of the figures taken, or the last let go.
  void figuresWanted(bool wanted);
  // Whether an overlay may change the view: else it is the reported list.
  bool overlaid() const { return !pending_.empty() || !removed_.empty() || !renamed_.empty(); }
  // The reported tunnels with the overlays applied, built afresh.
  std::vector<Proto::TunnelState> build() const;
  // The state or an overlay changed: the view is built again when next
  // asked for, and the watchers of `field` are told.
  void viewChanged(Field field);

  seams::Executor executor_;
  seams::Timeline& timeline_;

  std::optional<Proto::State> state_;
  std::optional<Trouble> trouble_;
  std::map<std::string, Pending> pending_;
  std::map<std::string, seams::Instant> removed_;
  bool watching_ = false;
  std::map<std::string, Renamed> renamed_;
  std::optional<seams::Instant> troubledSince_;
  std::optional<Trouble> faltering_;
  std::unique_ptr<Link> link_;
  std::unique_ptr<WiFi> wifi_;
  bool ticking_ = false;
  // The Wi-Fi name last handed to the link's assertion; the link starts
  // with none.
  std::optional<std::string> asserted_;
  bool quitting_ = false;  // standDown has begun: the poll sends nothing more
  std::uint64_t polled_ = 0;
  // The view after the last good status: none while that is the reported
  // list of the status that stands (no overlay applied then); the list
  // goes here, moved, when that status goes.
  std::shared_ptr<const std::vector<Proto::TunnelState>> lastShown_;
  // The status's own list when it went to lastShown_, held so that it can
  // go back to the link once nothing shows it.
  std::shared_ptr<std::vector<Proto::TunnelState>> retired_;
  // Whether tunnels() is to be worked out again, and what it last built
  // with overlays; none while the view is the reported list itself, which
  // is then handed out as it is, uncopied.
  mutable bool viewStale_ = true;
  mutable std::shared_ptr<const std::vector<Proto::TunnelState>> view_;
  // The sights of state_'s list, and of the view while an overlay makes it
  // differ (worked out when first asked for).
  TunnelSights reportedSights_;
  mutable std::optional<TunnelSights> viewSights_;
  std::map<std::string, std::vector<Proto::Sample>> histories_;
  std::uint64_t historiesGeneration_ = 0;

  // How many holds of the figures stand; shared with the holds, which may
  // outlive the model.
  std::shared_ptr<std::size_t> figureHolds_ = std::make_shared<std::size_t>(0);

  // Callbacks hold this weakly, so none runs once the model is gone.
  Lifetime alive_;
};
