#pragma once
// A small JSON reader that keeps what the protocol's readers must see and a
// general DOM hides: every member of an object in order (duplicates
// included), the raw text of each number, and where each value ends. Nesting
// is capped so hostile input cannot exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace Proto::json {

// Deepest array/object nesting accepted.
inline constexpr int maxDepth = 128;

enum class Kind { null, boolean, number, string, array, object };

struct Member;

struct Value {
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;  // a string's decoded content, or a number's raw text
  std::vector<Value> items;
  std::vector<Member> members;
  std::size_t end = 0;  // byte offset of the value's last character

  bool isNull() const { return kind == Kind::null; }
  // A number written without fraction or exponent.
  bool isInteger() const;
};

struct Member {
  std::string key;
  std::size_t keyEnd = 0;  // byte offset of the key's closing quote
  Value value;
};

struct ParseError {
  std::string message;
  std::size_t offset = 0;
};

// Parses one JSON value surrounded by optional white space; anything else
// after it is an error. Strings must be valid UTF-8.
std::expected<Value, ParseError> parse(std::string_view text);

// " at line L column C" for a byte offset of `text`: 1-based line, 1-based
// column of that byte (column 0 for an empty text).
std::string position(std::string_view text, std::size_t offset);

// Appends `text` as a JSON string: `"` and `\` escaped, \b \t \n \f \r,
// other controls as \u00xx, everything else as its bytes.
void appendString(std::string& out, std::string_view text);

// Exact unsigned reading of a number's raw text. `whole` accepts a fraction
// or exponent when the value is still a whole number.
enum class Unsigned { ok, negative, tooLarge, notWhole };
Unsigned toUnsigned(std::string_view raw, bool allowFraction, std::uint64_t& out);

// Shortest decimal form of a finite double that reads back the same.
std::string formatDouble(double value);

}  // namespace Proto::json
