#pragma once
// Reading just enough of a raw request line to log it safely: the command
// word, and the line with its secret texts blanked. Neither needs the line to
// be valid JSON; whatever can be recognised before a fault is used.

#include <optional>
#include <string>
#include <string_view>

namespace harness {

// The text that stands in the log for every secret value.
inline constexpr std::string_view redactedText = "\"<redacted>\"";

// The line with the string values of its top-level members `config`,
// `remote` and `hooks` replaced by "<redacted>"; every other byte stays as
// received, so tests can compare exact request lines.
std::string redactRequestLine(std::string_view line);

// The value of the top-level member `command` when it is a plain JSON string
// (escapes decoded), else none.
std::optional<std::string> requestCommand(std::string_view line);

}  // namespace harness
