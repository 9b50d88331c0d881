#pragma once
// The app's notices: a newer version, a purchased tunnel's term about to
// end, a tunnel whose DNS servers fail while it is up, and the reminder
// that the background services still need setting up. Each has a stable
// identifier, so one fact is announced once; updates and renewals are
// remembered in the settings, DNS faults and the reminder in memory for the
// run. `Notify` is what the shell's clock and launch wiring use;
// `CentreNotify` posts through a `Centre`, the desktop's notification
// service. Plain C++ on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "proto/status.hpp"
#include "defaults/defaults.hpp"
#include "link/tunnel_sights.hpp"
#include "settings-update/services.hpp"
#include "observers/lifetime.hpp"

class Notify {
 public:
  virtual ~Notify() = default;

  // Posts the update notice of `version` once per version; nothing: none.
  virtual void announceUpdate(const std::optional<std::string>& version) = 0;
  // Posts the setup reminder when it is due; true when it has just posted.
  virtual bool nudgeSetup() = 0;
  // `sights` tell where in state.tunnels the tunnels with a purchased term
  // and those with failing DNS servers are: only those are looked at.
  virtual void announceRenewals(const Proto::State& state, const TunnelSights& sights) = 0;
  virtual void announceDns(const Proto::State& state, const TunnelSights& sights) = 0;
  // Asks for leave to notify, once per run: the announcements ask for
  // themselves, and the services page asks when reminders are turned on.
  virtual void ask() = 0;

  // Set by the delegate at launch.
  std::function<void(std::optional<std::string> tunnel)> openOn;
  std::function<void(std::string tunnel)> renewOn;
  std::function<void()> downloadOn;
};

// The desktop's notification service, as the notices need it.
class Centre {
 public:
  // The permission to notify.
  enum class Said { unknown, granted, refused };
  struct Notice {
    std::string id;
    std::string title;
    std::string body;
    std::string category;               // "", "renewal" or "update": chooses the actions
    std::optional<std::string> tunnel;  // carried back with a response
    bool operator==(const Notice&) const = default;
  };
  // What the centre tells, always on the main thread.
  struct Hooks {
    // The permission as learnt, at start and whenever it changes.
    std::function<void(Said)> learnt;
    // The user acted on a notice this process posted: the action's
    // identifier ("default" for a click) and the notice's tunnel.
    std::function<void(const std::string& action, const std::optional<std::string>& tunnel)> responded;
    // The service refused a notice that was sent (its identifier).
    std::function<void(const std::string& id)> refused;
  };

  virtual ~Centre() = default;
  // Starts learning the permission and listening; called once.
  virtual void start(Hooks hooks) = 0;
  // Asks for the permission; `done` runs later with the answer, and
  // whether the request itself failed.
  virtual void ask(std::function<void(bool granted, bool failed)> done) = 0;
  // Sends the notice; it is delivered at once.
  virtual void post(const Notice& notice) = 0;
};

class CentreNotify final : public Notify {
 public:
  using Said = Centre::Said;
  using ErrorSink = std::function<void(std::string_view line)>;

  static constexpr const char* renewalCategory = "renewal";
  static constexpr const char* renewAction = "renew";
  static constexpr const char* setupNote = "setup";
  static constexpr const char* updateCategory = "update";
  static constexpr const char* downloadAction = "download";
  static constexpr const char* toldUpdateKey = "announcedUpdate";
  static constexpr const char* toldKey = "announcedRenewals";
  static constexpr const char* remindersKey = Services::remindersKey;
  static constexpr std::uint64_t expirySoon = 2592000;  // 30 days
  static constexpr const char* notAllowed = "bramblecot (port): notifications are not allowed\n";
  static constexpr const char* askFailed = "bramblecot (port): asking to notify failed\n";

  // `centre` may be none: nothing is then asked or posted. `defaults`
  // outlives this.
  CentreNotify(std::unique_ptr<Centre> centre, Defaults& defaults, ErrorSink errors);

  static std::string updateNote(std::string_view version);
  static std::string renewalId(std::string_view tunnel, std::uint64_t termEndsAt);
  static std::string dnsId(const Proto::TunnelState& tunnel);
  // "today", "tomorrow" or "in N days" for the whole days left.
  static std::string when(std::uint64_t secondsLeft);

  bool reachable() const { return centre_ != nullptr; }
  bool allowed() const { return said_ == Said::granted; }
  Said said() const { return said_; }

  void ask() override;
  // Posts one notice when allowed; true when it was sent.
  bool post(const Centre::Notice& notice);

  void announceUpdate(const std::optional<std::string>& version) override;
  bool nudgeSetup() override;
  void announceRenewals(const Proto::State& state, const TunnelSights& sights) override;
  void announceDns(const Proto::State& state, const TunnelSights& sights) override;

  // The centre's response: routes the action to the hooks.
  void respond(const std::string& action, const std::optional<std::string>& tunnel);

 private:
  std::unique_ptr<Centre> centre_;
  Defaults& defaults_;
  ErrorSink errors_;
  Said said_ = Said::unknown;
  bool asked_ = false;
  std::set<std::string> dnsSaid_;
  bool setupNudged_ = false;
  // Answers that arrive after this is gone are dropped.
  Lifetime alive_;
};
