/*
 * Turns the JSON fixture text into a Fixture, checking each member it reads. It fails with a
 * one-line reason that starts with the member's path, such as accounts.<id>.tunnels[0].config.
 * readFixture walks the optional app_version, downloads and accounts members. Each tunnel goes
 * through tunnelOf, which decodes the issued record through Proto, joins the config with textOf
 * and checks it with the config_lines helpers. Parsing never throws, so text that is not JSON
 * fails as not being an object.
 */
#include "fixture.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "config_lines.hpp"

namespace plane {
namespace {

using Json = nlohmann::json;
using Failed = std::unexpected<std::string>;

// A config may be a single string, kept as it is, or an array of lines, each followed by LF. For
// example ["[Interface]", "MTU = 1420"] becomes "[Interface]\nMTU = 1420\n". An empty array gives
// an empty text, which the header check then refuses.
std::expected<std::string, std::string> textOf(const Json& value, const std::string& where) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_array()) return Failed(where + ": a text or a list of lines is needed");
  std::string text;
  for (const Json& line : value) {
    if (!line.is_string()) return Failed(where + ": every line must be a text");
    text += line.get<std::string>();
    text += '\n';
  }
  return text;
}

std::expected<OwnedTunnel, std::string> tunnelOf(const Json& entry, const std::string& where) {
  if (!entry.is_object() || !entry.contains("issued") || !entry.contains("config") || !entry.contains("addresses")) {
    return Failed(where + ": needs issued, config and addresses");
  }
  // The issued member is dumped back to JSON text so that Proto's own decoder checks it. Its error
  // is reported under the .issued prefix.
  auto issued = Proto::decode<Proto::Issued>(entry.at("issued").dump());
  if (!issued) return Failed(where + ".issued: " + issued.error().describe());
  auto config = textOf(entry.at("config"), where + ".config");
  if (!config) return Failed(config.error());
  if (!hasInterfaceHeader(*config)) return Failed(where + ".config: no [Interface] line");
  // hasKey ignores ASCII case, so a key such as privatekey is refused too.
  if (hasKey(*config, "PrivateKey") || hasKey(*config, "Address")) {
    return Failed(where + ".config: the template must hold neither PrivateKey nor Address");
  }
  const Json& addresses = entry.at("addresses");
  // addresses must be a non-empty array of strings. Their order is kept, because issue offers them
  // first to last.
  if (!addresses.is_array() || addresses.empty() ||
      !std::all_of(addresses.begin(), addresses.end(), [](const Json& a) { return a.is_string(); })) {
    return Failed(where + ".addresses: a non-empty list of texts is needed");
  }
  return OwnedTunnel{*std::move(issued), *std::move(config), addresses.get<std::vector<std::string>>()};
}

}  // namespace

const std::vector<OwnedTunnel>& Fixture::tunnelsOf(const std::string& account) const {
  // A function-local static empty list lets an unknown account still get a reference to return.
  static const std::vector<OwnedTunnel> none;
  const auto found = accounts.find(account);
  return found == accounts.end() ? none : found->second;
}

std::expected<Fixture, std::string> readFixture(std::string_view text, const std::filesystem::path& base) {
  // The no-throw parse turns bad JSON into a discarded value, which is_object rejects, so a parse
  // error becomes a reason instead of an exception.
  const Json root = Json::parse(text, nullptr, false);
  if (!root.is_object()) return Failed("the fixture is not a JSON object");
  Fixture fixture;
  if (root.contains("app_version")) {
    if (!root.at("app_version").is_string()) return Failed("app_version: a text is needed");
    fixture.appVersion = root.at("app_version").get<std::string>();
  }
  if (root.contains("downloads")) {
    const Json& downloads = root.at("downloads");
    if (!downloads.is_object()) return Failed("downloads: an object is needed");
    // Both download members share one check through a name and a pointer into the fixture, and a
    // missing one leaves its optional empty. std::filesystem's / keeps an absolute right-hand path
    // as it is, so only relative paths are taken from base.
    for (const auto& [name, into] : {std::pair{"manifest", &fixture.manifest}, std::pair{"image", &fixture.image}}) {
      if (!downloads.contains(name)) continue;
      if (!downloads.at(name).is_string()) return Failed(std::string("downloads.") + name + ": a path is needed");
      *into = base / downloads.at(name).get<std::string>();
    }
  }
  if (root.contains("accounts")) {
    const Json& accounts = root.at("accounts");
    if (!accounts.is_object()) return Failed("accounts: an object by account id is needed");
    for (const auto& [id, account] : accounts.items()) {
      const std::string where = "accounts." + id;
      if (!account.is_object() || !account.contains("tunnels") || !account.at("tunnels").is_array()) {
        return Failed(where + ": needs a list of tunnels");
      }
      // operator[] creates the account's entry before its tunnels are read, so an account whose
      // tunnels list is empty still appears in accounts.
      std::vector<OwnedTunnel>& owned = fixture.accounts[id];
      for (std::size_t at = 0; at < account.at("tunnels").size(); ++at) {
        // The index is part of the prefix, so an error names the failing tunnel, for example
        // accounts.<id>.tunnels[2].addresses.
        auto tunnel = tunnelOf(account.at("tunnels")[at], where + ".tunnels[" + std::to_string(at) + "]");
        if (!tunnel) return Failed(tunnel.error());
        owned.push_back(*std::move(tunnel));
      }
    }
  }
  return fixture;
}

}  // namespace plane
