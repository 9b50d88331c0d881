#pragma once
// The protocol's envelopes: a request tagged by "command", a reply tagged by
// "result", each one compact JSON object on one line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/failure.hpp"
#include "proto/issued.hpp"
#include "proto/offer.hpp"
#include "proto/policy.hpp"
#include "proto/status.hpp"

namespace Proto {

// One struct per request; `wire` is its "command". Members are the arguments
// in the order they are written, named after their keys in camelCase.
namespace Requests {
struct SetOverride {
  static constexpr std::string_view wire = "set_override";
  std::string tunnel;
  Force force = Force::on;
};
struct ClearOverride {
  static constexpr std::string_view wire = "clear_override";
  std::string tunnel;
};
struct RememberNetworks {
  static constexpr std::string_view wire = "remember_networks";
  std::vector<Place> networks;
};
struct SetPolicy {
  static constexpr std::string_view wire = "set_policy";
  std::string tunnel;
  TunnelPolicy policy;
};
struct AddTunnel {
  static constexpr std::string_view wire = "add_tunnel";
  std::string name;
  Secret config;
  std::optional<Secret> remote;
};
struct ReadConfig {
  static constexpr std::string_view wire = "read_config";
  std::string tunnel;
};
struct ReadRemoteConfig {
  static constexpr std::string_view wire = "read_remote_config";
  std::string tunnel;
};
struct WriteRemoteConfig {
  static constexpr std::string_view wire = "write_remote_config";
  std::string tunnel;
  Secret config;
};
struct WriteConfig {
  static constexpr std::string_view wire = "write_config";
  std::string tunnel;
  Secret config;
};
struct RemoveTunnel {
  static constexpr std::string_view wire = "remove_tunnel";
  std::string tunnel;
};
struct SetLabel {
  static constexpr std::string_view wire = "set_label";
  std::string tunnel;
  std::optional<std::string> label;
};
struct SetSsid {
  static constexpr std::string_view wire = "set_ssid";
  std::optional<std::string> ssid;
};
struct Watching {
  static constexpr std::string_view wire = "watching";
  bool on = false;
};
struct StandDown {
  static constexpr std::string_view wire = "stand_down";
  bool down = false;
};
struct History {
  static constexpr std::string_view wire = "history";
  std::string tunnel;
  std::uint64_t windowSecs = 0;
};
struct ReadHooks {
  static constexpr std::string_view wire = "read_hooks";
  std::string tunnel;
};
struct WriteHooks {
  static constexpr std::string_view wire = "write_hooks";
  std::string tunnel;
  Secret hooks;
};
struct InstallIssued {
  static constexpr std::string_view wire = "install_issued";
  Secret config;
  Issued issued;
};
struct KeepIssued {
  static constexpr std::string_view wire = "keep_issued";
  Issued issued;
};
struct Denominate {
  static constexpr std::string_view wire = "denominate";
  std::string token;
  std::vector<std::string> owed;
};
struct GasBalance {
  static constexpr std::string_view wire = "gas_balance";
  std::string chain;
  std::string address;
};
struct Confirmations {
  static constexpr std::string_view wire = "confirmations";
  std::string chain;
  std::string tx;
  std::uint64_t atBlock = 0;
};
struct Balance {
  static constexpr std::string_view wire = "balance";
  std::string chain;
  std::string token;
  std::string address;
  std::string owed;
};
struct WritePrivacy {
  static constexpr std::string_view wire = "write_privacy";
  std::string tunnel;
  std::uint32_t legs = 0;
  bool privateDns = false;
  std::vector<std::string> dns;
  std::vector<std::string> allow;
  std::vector<std::string> block;
};
struct Status {
  static constexpr std::string_view wire = "status";
};
struct ListPolicies {
  static constexpr std::string_view wire = "list_policies";
};
struct InstallCli {
  static constexpr std::string_view wire = "install_cli";
};
struct RemoveCli {
  static constexpr std::string_view wire = "remove_cli";
};
struct ListNetworks {
  static constexpr std::string_view wire = "list_networks";
};
struct GenerateKeypair {
  static constexpr std::string_view wire = "generate_keypair";
};
struct IdentifyNetwork {
  static constexpr std::string_view wire = "identify_network";
};
struct PurchaseOffer {
  static constexpr std::string_view wire = "purchase_offer";
};
struct ListAbsent {
  static constexpr std::string_view wire = "list_absent";
};
struct Account {
  static constexpr std::string_view wire = "account";
};
struct Authenticate {
  static constexpr std::string_view wire = "authenticate";
};
}  // namespace Requests

// A request: one of 35 cases, in the protocol's order. Use std::visit,
// std::get_if and std::holds_alternative on it like on any variant.
struct Request
    : std::variant<Requests::SetOverride, Requests::ClearOverride, Requests::RememberNetworks, Requests::SetPolicy,
                   Requests::AddTunnel, Requests::ReadConfig, Requests::ReadRemoteConfig, Requests::WriteRemoteConfig,
                   Requests::WriteConfig, Requests::RemoveTunnel, Requests::SetLabel, Requests::SetSsid,
                   Requests::Watching, Requests::StandDown, Requests::History, Requests::ReadHooks,
                   Requests::WriteHooks, Requests::InstallIssued, Requests::KeepIssued, Requests::Denominate,
                   Requests::GasBalance, Requests::Confirmations, Requests::Balance, Requests::WritePrivacy,
                   Requests::Status, Requests::ListPolicies, Requests::InstallCli, Requests::RemoveCli,
                   Requests::ListNetworks, Requests::GenerateKeypair, Requests::IdentifyNetwork,
                   Requests::PurchaseOffer, Requests::ListAbsent, Requests::Account, Requests::Authenticate> {
  using variant::variant;
  // The request's "command" text.
  std::string_view wireName() const;
};

// One struct per reply kind; `wire` is its "result".
namespace Responses {
struct Networks {
  static constexpr std::string_view wire = "networks";
  std::vector<Place> networks;
};
// The status record's members stand beside "result" in the same object.
struct Status {
  static constexpr std::string_view wire = "status";
  State state;
};
// Nested twice on the wire: {"result":"policies","policies":{"policies":{...}}}.
struct Policies {
  static constexpr std::string_view wire = "policies";
  Proto::Policies policies;
};
struct Network {
  static constexpr std::string_view wire = "network";
  std::optional<NetworkFingerprint> network;
};
struct History {
  static constexpr std::string_view wire = "history";
  std::vector<Sample> samples;
};
struct Config {
  static constexpr std::string_view wire = "config";
  Secret config;
};
struct Keypair {
  static constexpr std::string_view wire = "keypair";
  Material material;
};
struct Offer {
  static constexpr std::string_view wire = "offer";
  Proto::Offer offer;
};
struct Absent {
  static constexpr std::string_view wire = "absent";
  std::vector<Issued> tunnels;
};
struct Account {
  static constexpr std::string_view wire = "account";
  std::optional<std::string> account;
};
struct Denominated {
  static constexpr std::string_view wire = "denominated";
  std::vector<std::string> amount;
};
struct Gas {
  static constexpr std::string_view wire = "gas";
  std::string amount;
  bool covers = false;
};
struct Confirmations {
  static constexpr std::string_view wire = "confirmations";
  std::uint64_t done = 0;
  std::uint64_t needed = 0;
  std::uint64_t takesSecs = 0;
};
struct Held {
  static constexpr std::string_view wire = "held";
  std::string amount;
  bool covers = false;
};
struct Hooks {
  static constexpr std::string_view wire = "hooks";
  Secret hooks;
};
struct Clashes {
  static constexpr std::string_view wire = "clashes";
  std::vector<Collision> collisions;
};
// The daemon's refusal; `message` is shown to the user unchanged.
struct Error {
  static constexpr std::string_view wire = "error";
  std::string message;
};
struct Ok {
  static constexpr std::string_view wire = "ok";
};
}  // namespace Responses

// A reply: one of 18 kinds, in the protocol's order.
struct Response
    : std::variant<Responses::Networks, Responses::Status, Responses::Policies, Responses::Network, Responses::History,
                   Responses::Config, Responses::Keypair, Responses::Offer, Responses::Absent, Responses::Account,
                   Responses::Denominated, Responses::Gas, Responses::Confirmations, Responses::Held, Responses::Hooks,
                   Responses::Clashes, Responses::Error, Responses::Ok> {
  using variant::variant;
  // The reply's "result" text.
  std::string_view wireName() const;
};

// --- The app's coding (the harness daemon reuses decodeRequest and encodeResponse).

// The request as one compact JSON object, no line feed: "command" first, then
// every argument in table order, an absent optional as null. Fails only when a
// text is not valid UTF-8 (nothing is sent rather than altered text).
Result<std::string> encodeRequest(const Request& request);

// Reads one reply line (surrounding white space allowed) by the app's rules.
// Fails with "unknown Response: X" (path "result") for an unknown kind, else
// with the reader's description and the key path; never a partial reply.
Result<Response> decodeResponse(std::string_view line);
// The same, a status reply read where it lies rather than from a copy: the
// line's capacity may grow for the reader's padding (see status_read.hpp),
// never its content. A status reply's tunnels are read into the records of
// `reuse` (an earlier list nobody holds any more), each made as new again
// but keeping the room it took, and into new ones past its end; the list
// has room for at least `tunnelsNear` tunnels (the last reply's count,
// say), so a long list is not moved again at every growth.
Result<Response> decodeResponse(std::string& line, std::size_t tunnelsNear = 0, std::vector<TunnelState> reuse = {});

// Reads one request line by the app's rules. Fails with "unknown Request: X"
// (path "command") for an unknown command; every argument is required and not
// null except `remote`, `label`, `ssid`, `at_block`, `private_dns`, `allow`
// and `block` as the protocol allows.
Result<Request> decodeRequest(std::string_view line);

// The reply as one compact JSON object, no line feed: "result" first; the
// status record's members beside it; a missing network or account as null.
// Fails only when a text is not valid UTF-8 or a coordinate is not finite.
Result<std::string> encodeResponse(const Response& response);

// --- The command-line tool's coding.
namespace Tool {

// The tool's request line without its line feed: compact, "command" first,
// arguments in table order, every argument written, null for an absent
// optional; `"` and `\` escaped, \b \t \n \f \r, other controls as \u00xx,
// everything else (U+007F and non-ASCII included) as its UTF-8 bytes. Fails
// only when a text is not valid UTF-8.
Result<std::string> encodeRequest(const Request& request);

// Reads one reply line by the tool's rules: null on a defaulted field fails,
// a key given twice fails with "duplicate field `k`", enum objects and `sale`
// flags are taken. Envelope-level faults end with " at line L column C";
// faults inside a known reply kind carry no position. `path` stays empty.
Result<Response> decodeResponse(std::string_view line);

}  // namespace Tool

// The general readers alone, by either program's rules: decodeResponse and
// Tool::decodeResponse without their quicker path for `status` replies,
// which must agree with these on every line.
Result<Response> decodeResponseGenerally(std::string_view line, Rules rules);

}  // namespace Proto
