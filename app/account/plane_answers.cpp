/*
 * Turns control-plane answer bodies into typed values, returning none whenever a needed member is
 * absent, is of the wrong kind, or holds a record the protocol reader refuses.
 */
#include "account/plane_answers.hpp"

#include "account/plane_json.hpp"

std::optional<Issuing> readIssuing(std::string_view body) {
  const nlohmann::json json = planeJson(body);
  if (!json.is_object()) return std::nullopt;
  const auto config = json.find("config");
  const auto issued = json.find("issued");
  const auto appVersion = json.find("app_version");
  if (config == json.end() || !config->is_string() || issued == json.end() || appVersion == json.end() ||
      !appVersion->is_string())
    return std::nullopt;
  // The `issued` member is not type-checked here; it is serialised again and handed to the
  // protocol decoder under the app's rules, which alone judge its shape.
  auto record = Proto::decode<Proto::Issued>(issued->dump(), Proto::Rules::app);
  if (!record) return std::nullopt;
  return Issuing{config->get<std::string>(), std::move(*record), appVersion->get<std::string>()};
}

std::optional<std::vector<Proto::Issued>> readListed(std::string_view body) {
  const nlohmann::json json = planeJson(body);
  if (!json.is_object()) return std::nullopt;
  const auto issued = json.find("issued");
  if (issued == json.end() || !issued->is_array()) return std::nullopt;
  std::vector<Proto::Issued> listed;
  for (const nlohmann::json& entry : *issued) {
    auto record = Proto::decode<Proto::Issued>(entry.dump(), Proto::Rules::app);
    // One unreadable entry refuses the whole listing; an empty array yields an empty vector, not
    // none.
    if (!record) return std::nullopt;
    listed.push_back(std::move(*record));
  }
  return listed;
}

std::optional<std::string> readText(std::string_view name, std::string_view body) {
  const nlohmann::json json = planeJson(body);
  if (!json.is_object()) return std::nullopt;
  const auto member = json.find(name);
  if (member == json.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}
