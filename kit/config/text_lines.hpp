#pragma once
// Line and trimming rules shared by the config reader, its writers and the
// strict checker. Internal to kit/config.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config_text {

// The lines of a text. Every line break ends a line: LF, CR, CR LF (one
// break), VT, FF, NEL, U+2028 and U+2029. Empty lines are kept, so a text
// that ends in a break has an empty last line and "" is one empty line.
// The views point into `text`.
std::vector<std::string_view> lines(std::string_view text);

// The same lines one at a time, for a reader that looks at each once: a text
// of millions of empty lines then costs no list of them.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  // The next line, or nothing after the last.
  std::optional<std::string_view> next();

 private:
  std::string_view text_;
  std::size_t start_ = 0;
  bool done_ = false;
};

// True for the scalars that end a line.
bool isLineBreak(char32_t scalar);

// True when `text` holds a line break.
bool holdsLineBreak(std::string_view text);

// Trimmed of tabs and Unicode space separators (category Zs).
std::string_view trimSpaces(std::string_view text);

// Trimmed of everything with the White_Space property, line breaks included.
std::string_view trimWhiteSpace(std::string_view text);

// Lower case by the full mapping, so a capital dotted I stays two scalars
// and never turns a name into plain ASCII.
std::string lowered(std::string_view text);

// Equal when case-folded (falls back to lower case for bytes that do not
// decode).
bool equalIgnoringCase(std::string_view a, std::string_view b);

// A section header: begins with "[" and ends with "]". Gives the trimmed
// text between the brackets.
std::optional<std::string_view> headerName(std::string_view trimmedLine);

// True when the line is a header that names the interface section, however
// it is spelt.
bool isInterfaceHeader(std::string_view line);

// Split at "," with each piece trimmed of spaces and tabs; empty pieces
// are dropped.
std::vector<std::string> list(std::string_view text);

// A decimal integer with an optional leading sign and nothing else; nothing
// when it is not one or does not fit in 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text);

std::string joined(const std::vector<std::string_view>& lines);

}  // namespace config_text
