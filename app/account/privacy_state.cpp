/*
 * Validates, compares and persists per-tunnel privacy states. refusal checks a state's lists
 * against the entry limit, a domain shape check and overlap between the lists; resolvesLike
 * compares two states as resolution would see them. PrivacyStore keeps states in a map keyed by
 * lowercased id, reads them from a JSON object whose every member must be a well-formed record,
 * and writes the whole map back through save after each keep.
 */
#include "account/privacy_state.hpp"

#include "unicode/unicode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace {

bool asciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A label is 1 to 63 ASCII letters, digits or hyphens, with no hyphen at either end; any non-ASCII
// byte fails it.
bool goodLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) { return asciiLetterOrDigit(c) || c == '-'; });
}

std::string_view withoutWildcard(std::string_view text) {
  if (text.starts_with("*.")) text.remove_prefix(2);
  return text;
}

// Comparison form of a list: wildcard removed, lowercased, order and repeats dropped, so
// "*.Ads.test" and "ads.test" count as one entry.
std::set<std::string> normalised(const std::vector<std::string>& list) {
  std::set<std::string> out;
  for (const std::string& entry : list) out.insert(unicode::lower_full(withoutWildcard(entry)));
  return out;
}

nlohmann::json record(const PrivacyState& state) {
  nlohmann::json out = nlohmann::json::object();
  out["privateDns"] = state.privateDns;
  out["dns"] = state.dns;
  out["allow"] = state.allow;
  out["block"] = state.block;
  return out;
}

std::optional<std::vector<std::string>> strings(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// All four members must be there with the right types; other members are ignored.
std::optional<PrivacyState> fromRecord(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* member : {"privateDns", "dns", "allow", "block"})
    if (!value.contains(member)) return std::nullopt;
  if (!value.at("privateDns").is_boolean()) return std::nullopt;
  auto dns = strings(value.at("dns"));
  auto allow = strings(value.at("allow"));
  auto block = strings(value.at("block"));
  if (!dns || !allow || !block) return std::nullopt;
  return PrivacyState{value.at("privateDns").get<bool>(), std::move(*dns), std::move(*allow), std::move(*block)};
}

}  // namespace

std::optional<std::string> PrivacyState::refusal() const {
  // Checks run in this order and only the first problem is reported: too many entries, then a
  // malformed entry, then an entry on both lists.
  if (allow.size() > mostEntries || block.size() > mostEntries)
    return "A list holds at most " + std::to_string(mostEntries) + " domains";
  for (const auto* list : {&allow, &block})
    for (const std::string& entry : *list)
      if (!looksLikeDomain(entry)) return entry + " is not a domain";
  // Overlap is by exact text, so "a.test" allowed and "*.A.test" blocked pass this check.
  for (const std::string& entry : allow)
    if (std::find(block.begin(), block.end(), entry) != block.end()) return entry + " is on both lists";
  return std::nullopt;
}

// "*.ads.example" drops its wildcard, splits into "ads" and "example" and passes; "example" is one
// label and fails; "a..test" and "a.test." yield an empty label that fails.
bool PrivacyState::looksLikeDomain(std::string_view text) {
  text = withoutWildcard(text);
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    labels.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (labels.size() < 2) return false;
  return std::all_of(labels.begin(), labels.end(), goodLabel);
}

bool PrivacyState::resolvesLike(bool otherPrivateDns, const std::vector<std::string>& otherDns,
                                const std::vector<std::string>& otherAllow,
                                const std::vector<std::string>& otherBlock) const {
  // When either side has Private DNS off only the switch counts, so filters and lists edited while
  // off never make a difference.
  if (!privateDns || !otherPrivateDns) return privateDns == otherPrivateDns;
  // Filter codes compare as sets and lists in their normalised form, so order, case, wildcards and
  // repeats don't count.
  return std::set<std::string>(dns.begin(), dns.end()) == std::set<std::string>(otherDns.begin(), otherDns.end()) &&
         normalised(allow) == normalised(otherAllow) && normalised(block) == normalised(otherBlock);
}

const std::vector<PrivacyKind>& PrivacyKind::offered() {
  static const std::vector<PrivacyKind> kinds = {
      {"ads", "Ads & popups"},
      {"tracking", "Tracking"},
      {"threats", "Malware & scams"},
      {"adult", "Adult content"},
      {"piracy", "Piracy & torrents"},
      {"gambling", "Gambling"},
      {"drugs", "Drugs"},
      {"videosocial", "Video social apps"},
  };
  return kinds;
}

PrivacyStore::PrivacyStore(std::optional<std::string> stored, std::function<void(const std::string&)> save)
    : save_(std::move(save)) {
  if (!stored) return;
  if (auto states = read(*stored)) states_ = std::move(*states);
}

PrivacyState PrivacyStore::privacy(std::string_view id) const {
  // The id is lowercased as keep does, so ids differing only in case share a state; an unknown id
  // gets the fresh state.
  const auto found = states_.find(unicode::lower_full(id));
  return found == states_.end() ? PrivacyState::fresh() : found->second;
}

void PrivacyStore::keep(std::string_view id, const PrivacyState& state) {
  states_[unicode::lower_full(id)] = state;
  // Each keep writes out the whole map as one JSON object.
  if (save_) save_(toJson());
}

std::string PrivacyStore::toJson() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [id, state] : states_) out[id] = record(state);
  return out.dump();
}

std::optional<std::map<std::string, PrivacyState>> PrivacyStore::read(std::string_view text) {
  // Parsing without exceptions gives a discarded value on bad JSON; that, a non-object, or any bad
  // record returns no map, and the constructor then starts empty.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  std::map<std::string, PrivacyState> out;
  for (const auto& [id, item] : value.items()) {
    auto state = fromRecord(item);
    if (!state) return std::nullopt;
    out[id] = std::move(*state);
  }
  return out;
}
