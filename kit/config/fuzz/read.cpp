// The config reader and the writers that rework a config's text take files,
// import links and scanned codes. A config that reads must read the same
// once its policy lines are stripped or replaced, and once an identity and
// key are written into it. Wi-Fi names come from outside too: the policy is
// built from the input's NUL-separated tail (see policyOf).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/text_lines.hpp"
#include "config/tunnel_config.hpp"
#include "fuzz/check.hpp"

namespace {

using Policy = TunnelConfig::Policy;

constexpr std::string_view issuedId = "issued-id";
constexpr std::string_view issuedKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";

// The fields the policy writers leave alone.
TunnelConfig withoutPolicy(TunnelConfig config) {
  config.text.clear();
  config.policy.reset();
  return config;
}

// The text is the input up to its first NUL; each further NUL-separated
// piece is a Wi-Fi name. Auto-on follows the input's length, so both
// values are reached from any text.
Policy policyOf(std::string_view input, std::string_view& text) {
  Policy policy;
  policy.autoOn = input.size() % 2 == 1;
  auto cut = input.find('\0');
  text = input.substr(0, cut);
  while (cut != std::string_view::npos) {
    input.remove_prefix(cut + 1);
    cut = input.find('\0');
    policy.exceptOn.emplace_back(input.substr(0, cut));
  }
  return policy;
}

// What reading back the policy's lines must give: names trimmed, the empty
// ones and those holding a line break left out, each name once.
Policy readBack(const Policy& policy) {
  Policy out{policy.autoOn, {}};
  for (const auto& name : policy.exceptOn) {
    std::string trimmed(config_text::trimWhiteSpace(name));
    if (trimmed.empty() || config_text::holdsLineBreak(trimmed)) continue;
    if (std::find(out.exceptOn.begin(), out.exceptOn.end(), trimmed) == out.exceptOn.end()) {
      out.exceptOn.push_back(std::move(trimmed));
    }
  }
  return out;
}

bool hasInterfaceHeader(std::string_view text) {
  auto all = config_text::lines(text);
  return std::any_of(all.begin(), all.end(), config_text::isInterfaceHeader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view text;
  Policy policy = policyOf(input, text);

  auto config = TunnelConfig::read(text);
  if (config) {
    fuzz::require(!config->id.empty(), "a config that reads has an identity", input);
    fuzz::require(config->text == text, "a config keeps its text", input);
  }

  std::string stripped = Policy::stripped(text);
  fuzz::require(stripped.find_first_of("\r\v\f") == std::string::npos, "stripped text is joined with LF", input);
  if (config) {
    auto reread = TunnelConfig::read(stripped);
    fuzz::require(reread.has_value(), "a config reads without its policy lines", input);
    fuzz::require(!reread->policy, "stripped text holds no policy", input);
    fuzz::require(withoutPolicy(*reread) == withoutPolicy(*config), "stripping changes only the policy", input);
  }

  for (const auto& line : policy.lines()) {
    fuzz::require(!config_text::holdsLineBreak(line), "a policy line is one line", input);
    fuzz::require(Policy::declares(line), "a policy line reads as one", input);
  }
  std::string written = policy.written(text);
  if (!hasInterfaceHeader(text)) fuzz::require(written == text, "text without an interface stays as it is", input);
  if (config) {
    auto reread = TunnelConfig::read(written);
    fuzz::require(reread.has_value(), "a config reads with a policy written in", input);
    fuzz::require(reread->policy == readBack(policy), "a written policy reads back", input);
    fuzz::require(withoutPolicy(*reread) == withoutPolicy(*config), "writing a policy changes only the policy", input);
  }

  std::string issued = TunnelConfig::issued(text, issuedId, issuedKey);
  if (!hasInterfaceHeader(text)) fuzz::require(issued == text, "text without an interface stays as it is", input);
  if (config) fuzz::require(TunnelConfig::read(issued).has_value(), "an issued config reads", input);
  return 0;
}
