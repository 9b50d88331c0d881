#pragma once
// The few config-text edits the test control plane makes: placing the
// issued address, and the damaged variants a test can ask for to see how
// the app copes. Templates are the fixture's own, so plain ASCII lines
// split at LF are enough here.

#include <string>
#include <string_view>

namespace plane {

// A line that is exactly "[Interface]" once trimmed of blanks.
bool hasInterfaceHeader(std::string_view config);
// Some line sets `key` (compared without regard to ASCII case).
bool hasKey(std::string_view config, std::string_view key);
// The config with "Address = <address>" right after its "[Interface]" line.
std::string withAddress(std::string_view config, std::string_view address);

// How the next issued config is damaged, when a test asks.
enum class ConfigDamage { none, hooks, lowercaseHeader, crlf, noInterface };

// The damage's control word ("hooks", "lowercase", "crlf", "no_interface").
bool damageOf(std::string_view word, ConfigDamage& into);
std::string damaged(std::string_view config, ConfigDamage damage);

}  // namespace plane
