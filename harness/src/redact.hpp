#pragma once
// Reading just enough of a raw request line to log it safely: the command
// word, and the line with its secret texts blanked. A line that is not one
// well-formed JSON object is never searched for secrets: a guess at where a
// secret starts in a broken line is exactly what leaks it, so such a line is
// logged as its length only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

// The text that stands in the log for every secret value.
inline constexpr std::string_view redactedText = "\"<redacted>\"";

// What the log keeps of a line that it cannot show: "<N bytes>". It never
// starts with "{", so it cannot be mistaken for a logged object.
std::string lengthOnly(std::size_t bytes);

// Whether a member of this name holds a secret wherever it stands: a config,
// a far side's config, hooks, a private or preshared key.
bool isSecretKey(std::string_view key);

// A line that is one JSON object: itself, with the value of every secret
// member at any depth (whatever its type) replaced by "<redacted>" and every
// other byte as received, so tests can compare exact request lines. Any
// other line: lengthOnly(its size).
std::string redactRequestLine(std::string_view line);

// The value of the top-level member `command` of a line that is one JSON
// object, when it is a string (escapes decoded); else none.
std::optional<std::string> requestCommand(std::string_view line);

}  // namespace harness
