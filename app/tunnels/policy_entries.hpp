#pragma once
// The pane's policy entries: one PolicyEntry per tunnel of the pane's list,
// with the rules behind their actions (titles stay unique, only one tunnel
// carrying everything starts on its own), the policy cache kept in the pane
// (`policies`, `known`), and the share link of an own tunnel. Plain C++ on
// the main thread; daemon answers come back through the pane's daemon.
//
// Each entry's actions capture the tunnel and its effective policy as they
// were when the entry was built, so the panel must take fresh entries after
// every change of `policies`, `known` or the tunnels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "account/privacy_state.hpp"
#include "seams/timeline.hpp"
#include "proto/status.hpp"
#include "account/plane.hpp"
#include "tunnels/add_exception.hpp"
#include "tunnels/policy_entry.hpp"
#include "tunnels/share_source.hpp"
#include "tunnels/tunnels_pane.hpp"
#include "observers/lifetime.hpp"

class PolicyEntries {
 public:
  using Refusal = std::optional<std::string>;

  static constexpr const char* endedWords = "Renew now";
  static constexpr const char* renewing = "Renewing a term is the next piece of work in this window.";
  static constexpr const char* codeSays =
      "Scan the QR code with a device that holds this Mac's recovery passphrase, or click to copy the link.";
  static constexpr const char* noCode =
      "A code opens on a device holding the same recovery passphrase as this Mac. Enter or create yours first, "
      "then come back for the code.";
  static constexpr const char* presenceToward = "draw the code";
  static constexpr const char* keyReason = "draw a tunnel's code";

  // One line an own tunnel's editor marks: the clashing range and its note.
  struct ClashMark {
    std::string range;
    std::string note;
    bool operator==(const ClashMark&) const = default;
  };

  // What a purchased tunnel's editor shows above its hooks.
  struct PrivacyParts {
    std::string issuedId;
    PrivacyState held;
    // Gives a refusal, or stores the state and gives nothing.
    std::function<Refusal(const PrivacyState&)> write;
    std::optional<PrivacyState> runningAs;
    // Tells `heard` the stored and the running state after each change the
    // store or the daemon reports, for as long as the handle it gives is
    // kept. The editor outlives the entry it was made from, so it follows
    // here rather than through fresh entries.
    using Heard = std::function<void(const PrivacyState& held, const std::optional<PrivacyState>& runningAs)>;
    std::function<std::shared_ptr<void>(Heard)> follow;
  };

  // The views the widget layer makes; any may be left empty.
  struct Views {
    std::function<KeptView(AddException)> adding;
    // The presence prompt shown while an account key is read.
    std::function<ViewMaker(std::string toward)> waiting;
    std::function<QWidget*(const Proto::TunnelState&, std::vector<ClashMark>, std::function<void()> close, RowName)>
        ownEditor;
    std::function<QWidget*(const Proto::TunnelState&, PrivacyParts, std::function<void()> close, RowName)>
        purchasedEditor;
  };

  struct Parts {
    // Its daemon takes the entries' requests.
    TunnelsPane& pane;
    ShareSource& share;
    Plane& plane;
    const seams::Timeline& clock;  // its wall clock dates the terms
    Views views = {};
  };

  // Reads the policies again whenever the pane's policy bubble opens.
  explicit PolicyEntries(Parts parts);
  ~PolicyEntries();
  PolicyEntries(const PolicyEntries&) = delete;
  PolicyEntries& operator=(const PolicyEntries&) = delete;

  // One entry per tunnel of the pane's list, in its order. An entry is made
  // again only when what it shows or acts on changed: its tunnel (the live
  // figures aside, which no entry reads), its effective policy, its note,
  // a purchased tunnel's stored privacy, or, for every entry, the current
  // place or the known places. So a status that changes one tunnel makes
  // one entry.
  std::vector<PolicyEntry> entries();
  // Counts that move on as the entries change: `made` whenever an entry
  // is made again or one comes or goes, `order` whenever that happens or
  // only their order changes (a drop in "Edit tunnels", "Sort by name").
  struct Generation {
    std::uint64_t made = 0;
    std::uint64_t order = 0;
    bool operator==(const Generation&) const = default;
  };
  // Brings the entries up to date, as entries() does, and gives the counts.
  Generation generation();
  // The entries as entries() or generation() last brought them up to date.
  std::vector<PolicyEntry> current() const;
  // Their tunnels' names, in the same order: a new order alone is handed on
  // by these, not by copies of every entry.
  const std::vector<std::string>& ids() const { return order_; }

  // The cached policy under the tunnel's name, else its reported auto-on and
  // no exceptions.
  Proto::TunnelPolicy effective(const Proto::TunnelState& tunnel) const;
  static std::vector<PolicyPlace> shown(const Proto::TunnelPolicy& policy);

  // Refused at once when another tunnel already has that title or name;
  // else asks the daemon (an empty title clears the label).
  Refusal rename(const Proto::TunnelState& tunnel, const std::string& title);
  // Refused when turning on a tunnel that carries everything while another
  // such tunnel is automatic; manual is never refused.
  Refusal setAutoOn(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured, bool on);
  void forget(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured, const PolicyPlace& place);
  void add(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured, const Proto::Place& place);
  // Shows the policy at once, then stores it and reads the cache again.
  void write(const std::string& tunnel, Proto::TunnelPolicy policy);
  // Replaces `policies`, then `known`; `done` (optional) runs after both.
  void readPolicies(std::function<void()> done = {});
  // The share link of an own tunnel, or nothing.
  void link(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured,
            std::function<void(std::optional<std::string>)> done);
  // The except-on names a link carries: Wi-Fi names trimmed, empty ones and
  // places known only by their gateway left out.
  static TunnelConfig::Policy carriedPolicy(const Proto::TunnelPolicy& policy);

  static std::vector<ClashMark> clashMarks(const Proto::TunnelState& tunnel,
                                           const std::vector<Proto::TunnelState>& among);
  // The privacy the daemon runs a purchased tunnel with, while it is up.
  static std::optional<PrivacyState> runningAs(const std::string& name, const std::vector<Proto::TunnelState>& among);

 private:
  // What an entry's actions act on: the tunnel and its effective policy as
  // they were when it was made, and a purchased tunnel's privacy parts.
  struct Acting {
    PolicyEntries* entries;
    Proto::TunnelState tunnel;
    Proto::TunnelPolicy policy;
    std::optional<PrivacyParts> privacy;
  };
  // An entry with what it was made from.
  struct Made {
    // Shared with the entry's actions.
    std::shared_ptr<Acting> acting;
    std::string note;
    std::optional<PrivacyState> held;
    PolicyEntry entry;
  };
  void update();
  PolicyEntry entry(const std::shared_ptr<const Acting>& on, std::string note, const std::optional<Proto::Place>& here);
  std::optional<PrivacyParts> privacyParts(const Proto::TunnelState& tunnel, const std::optional<PrivacyState>& held);
  // The privacy the daemon runs this tunnel with, while it is up.
  static std::optional<PrivacyState> runningAs(const Proto::TunnelState& tunnel);
  std::shared_ptr<void> followPrivacy(std::string id, std::string name, PrivacyParts::Heard heard);
  void sealed(Proto::TunnelState tunnel, Proto::TunnelPolicy captured, std::string account, ShareSource::Key key,
              std::string text, std::function<void(std::optional<std::string>)> done);

  TunnelsPane& pane_;
  DaemonFace& daemon_;
  ShareSource& share_;
  Plane& plane_;
  const seams::Timeline& clock_;
  Views views_;
  // The presence prompt every own tunnel's entry shows while a key is read.
  ViewMaker waiting_;
  // The entries as last made, by tunnel name and in the list's order, and
  // the places they were made with.
  std::unordered_map<std::string, Made> made_;
  std::vector<std::string> order_;
  std::optional<Proto::Place> madeHere_;
  std::vector<Proto::Place> madeKnown_;
  Generation generation_;
  TunnelsPane::Changed::Watch paneWatch_;
  // Completions hold this weakly and do nothing once it is gone.
  Lifetime alive_;
};
