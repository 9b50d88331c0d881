// The commands that edit one tunnel's policy: read all policies, change one
// in memory, write that tunnel's whole policy back.

#include "front.hpp"
#include "text.hpp"
#include "words.hpp"

namespace cli {

namespace {

namespace Rq = Proto::Requests;
namespace Rs = Proto::Responses;

// The IdentifyNetwork reply carries an optional fingerprint, handed on as it is, so being on no
// network is not a failure here. Any other reply becomes the "unexpected reply" text.
Result<std::optional<Proto::NetworkFingerprint>> currentNetwork(Client& client) {
  auto reply = ask(client, Rq::IdentifyNetwork{});
  if (!reply) return std::unexpected(reply.error());
  if (auto* answer = std::get_if<Rs::Network>(&*reply)) return std::move(answer->network);
  return std::unexpected(unexpected(*reply));
}

// Writes the tunnel's whole policy; only an Ok reply counts as success.
Outcome putPolicy(Client& client, const std::string& tunnel, const Proto::TunnelPolicy& policy) {
  auto reply = ask(client, Rq::SetPolicy{tunnel, policy});
  if (!reply) return std::unexpected(reply.error());
  if (!std::holds_alternative<Rs::Ok>(*reply)) return std::unexpected(unexpected(*reply));
  return {};
}

}  // namespace

Outcome setAuto(Words rest) {
  // Exactly a tunnel and a setting; anything more or less gives the usage line.
  if (rest.size() != 2) return std::unexpected(std::string("usage: bramblecot auto <tunnel> on|off"));
  const std::string& tunnel = rest[0];
  const std::string& setting = rest[1];
  // The match is exact, so "On" or "yes" fails here before any connection is opened.
  if (setting != "on" && setting != "off")
    return std::unexpected("expected `on` or `off`, got " + quoted(setting, errorQuoteLimit) +
                           "\n\n`auto` is the durable setting. To force a tunnel just for this \nvisit, use "
                           "`bramblecot up` or `bramblecot down`.");
  bool on = setting == "on";
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto policies = fetchPolicies(*client);
  if (!policies) return std::unexpected(policies.error());
  // Only autoOn changes before the policy is written back whole, so the tunnel's exceptions come
  // through untouched.
  auto policy = get(*policies, tunnel);
  policy.autoOn = on;
  if (auto put = putPolicy(*client, tunnel, policy); !put) return put;
  // Counted after the write, for the message: turning off a tunnel with 2 exceptions prints "Its 2
  // exception(s) are kept, …".
  auto count = policy.except.size();
  std::string shown = visible(tunnel);
  if (on) {
    print(shown + " starts on its own, wherever it is not excepted.\n");
    if (count > 0) print("Excepted on " + decimal(count) + " network(s).\n");
  } else {
    print(shown + " starts only by hand.\n");
    if (count > 0) print("Its " + decimal(count) + " exception(s) are kept, and apply again if you turn it back on.\n");
  }
  return {};
}

Outcome except(Words rest) {
  bool alone = rest.size() == 1;
  // Takes either one word, or three with "--ssid" in the middle; "--ssid" first or four words
  // gives the usage text.
  bool named = rest.size() == 3 && rest[1] == "--ssid";
  if (!alone && !named)
    return std::unexpected(std::string(
        "usage: bramblecot except <tunnel> [--ssid <wi-fi name>]\n\nWith no --ssid, this records the network you are "
        "on now."));
  const std::string& tunnel = rest[0];
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  Proto::Place place;
  if (named) {
    place.ssid = rest[2];
  } else {
    // With no --ssid the place comes from the daemon on the same connection: the fingerprint from
    // IdentifyNetwork, then the Wi-Fi name from status, one request after the other since replies
    // strictly alternate.
    auto network = currentNetwork(*client);
    if (!network) return std::unexpected(network.error());
    auto state = fetchStatus(*client);
    if (!state) return std::unexpected(state.error());
    place = Proto::Place(state->ssid, std::move(*network));
    // Fails only when both are absent; a Wi-Fi name alone or a fingerprint alone is still
    // recorded.
    if (!place.ssid && !place.network)
      return std::unexpected(std::string(
          "this Mac is not on a network, so there is nothing to record\n\nTo except somewhere you are not, name its "
          "Wi-Fi network:\nbramblecot except <tunnel> --ssid <name>"));
  }
  auto policies = fetchPolicies(*client);
  if (!policies) return std::unexpected(policies.error());
  auto policy = get(*policies, tunnel);
  // A list no longer after addException is taken to mean the place matched an entry that was
  // already there, and the other message is printed.
  auto before = policy.except.size();
  addException(policy, place);
  // Written in both cases, so whatever addException merged into an existing entry is kept.
  if (auto put = putPolicy(*client, tunnel, policy); !put) return put;
  std::string shown = visible(tunnel);
  if (policy.except.size() > before) {
    std::string out = shown + " will not start on its own on " + describe(place) + ".\n";
    if (!policy.autoOn)
      out += "\nNote " + shown +
             " does not start on its own anywhere yet, so this\nchanges nothing until: bramblecot auto " + shown +
             " on\n";
    // Only a name given with --ssid, with no router fingerprint, gets this note.
    if (place.ssid && !place.network)
      out +=
          "\nNo router recorded yet, and the daemon cannot read a Wi-Fi name\n"
          "itself \u2014 so this applies only while the menubar app is running and\n"
          "reporting " +
          quoted(*place.ssid) +
          ". It records the router by itself the first time\n"
          "this Mac is actually there, which is what carries it through a\n"
          "logout and over ethernet.\n";
    print(out);
    return {};
  }
  // Shows the stored entry that matches the place, so the user sees what it holds after the merge;
  // if none matches, the place as given is shown.
  const Proto::Place* merged = &place;
  for (const auto& entry : policy.except) {
    if (matches(entry, place)) {
      merged = &entry;
      break;
    }
  }
  print(shown + " was already excepted there; recorded what was new.\n  " + describe(*merged) + "\n");
  return {};
}

Outcome unexcept(Words rest) {
  if (rest.size() != 2)
    return std::unexpected(
        std::string("usage: bramblecot unexcept <tunnel> <n|all>\n\n<n> is the number beside the exception in: "
                    "bramblecot tunnels"));
  const std::string& tunnel = rest[0];
  const std::string& selector = rest[1];
  std::string shown = visible(tunnel);
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto policies = fetchPolicies(*client);
  if (!policies) return std::unexpected(policies.error());
  auto policy = get(*policies, tunnel);
  auto count = policy.except.size();
  // Checked before the selector is read, so even "all" fails on a tunnel with no exceptions.
  if (count == 0) return std::unexpected(shown + " has no exceptions");
  std::string dropped;
  if (selector == "all") {
    policy.except.clear();
    dropped = decimal(count) + " exception(s)";
  } else {
    std::uint64_t k = 0;
    if (!parseUnsigned(selector, k))
      return std::unexpected("expected a number or `all`, got " + quoted(selector, errorQuoteLimit));
    // Numbering starts at 1. With 3 exceptions, "4" gives "has 3 exception(s), so 4 is not one of
    // them", and "0" is refused the same way.
    if (k == 0 || k > count)
      return std::unexpected(shown + " has " + decimal(count) + " exception(s), so " + decimal(k) +
                             " is not one of them");
    // k is between 1 and count here, so k - 1 is a valid zero-based index: "2" erases the entry at
    // index 1.
    auto at = policy.except.begin() + static_cast<std::ptrdiff_t>(k - 1);
    // Described before erase, which invalidates the iterator.
    dropped = describe(*at);
    policy.except.erase(at);
  }
  if (auto put = putPolicy(*client, tunnel, policy); !put) return put;
  print(shown + ": dropped " + dropped + ".\n");
  // Printed only when auto is on and this emptied the list.
  if (policy.autoOn && policy.except.empty()) print("It now starts on its own everywhere.\n");
  return {};
}

}  // namespace cli
