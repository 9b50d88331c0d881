/*
 * Implements the shared reader and writer that every record's coding uses. The Reader checks a
 * parsed JSON tree against a record's field table and stops at the first fault, wording it one way
 * under the tool's rules and another under the app's, and keeping a path of keys and list indexes
 * that only the app's message shows. The Writer appends compact JSON to one string, tracks per
 * open container whether a comma is due, and remembers the first text that is not valid UTF-8 so
 * that finish() refuses the whole message.
 */
#include "coding.hpp"

#include <charconv>
#include <cmath>

#include "unicode/quoting.hpp"
#include "unicode/unicode.hpp"

namespace Proto::coding {

namespace {

// Reparses the number's text as a double and formats it again. When the result has no '.', no
// exponent and no 'n', ".0" is added so that it still reads as floating point: if
// formatDouble(5.0) gives "5", this returns "5.0".
std::string floatText(const json::Value& value) {
  double d = 0;
  auto [end, ec] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), d);
  (void)end;
  if (ec != std::errc()) return value.text;  // beyond double's range: show it as written
  std::string s = json::formatDouble(d);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string Reader::found(const json::Value& value) {
  switch (value.kind) {
    case json::Kind::null: return "null";
    case json::Kind::boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case json::Kind::number:
      if (value.isInteger()) return "integer `" + value.text + "`";
      return "floating point `" + floatText(value) + "`";
    case json::Kind::string: return "string " + unicode::quoted(value.text);
    case json::Kind::array: return "sequence";
    case json::Kind::object: return "map";
  }
  return "value";
}

// Overwrites any earlier message and path. Index segments join without a dot, so the segments
// "policies", "wg0", "except", "[2]" give "policies.wg0.except[2]".
bool Reader::fail(std::string message) {
  failure_.message = std::move(message);
  failure_.path.clear();
  if (!tool()) {
    for (std::size_t i = 0; i < path_.size(); ++i) {
      if (i > 0 && !path_[i].index) failure_.path += '.';
      failure_.path += path_[i].text;
    }
  }
  return false;
}

bool Reader::wrongType(const json::Value& value, std::string_view toolExpected, std::string_view appExpected) {
  if (tool()) return fail("invalid type: " + found(value) + ", expected " + std::string(toolExpected));
  return fail("expected " + std::string(appExpected) + " but found " + found(value));
}

bool Reader::invalidValue(const json::Value& value, std::string_view toolExpected, std::string_view appWhy) {
  if (tool()) return fail("invalid value: " + found(value) + ", expected " + std::string(toolExpected));
  return fail(found(value) + " " + std::string(appWhy));
}

bool Reader::duplicate(std::string_view key) {
  if (tool()) return fail("duplicate field `" + std::string(key) + "`");
  return fail("duplicate key `" + std::string(key) + "`");
}

bool Reader::missing(std::string_view key) {
  if (tool()) return fail("missing field `" + std::string(key) + "`");
  return fail("key `" + std::string(key) + "` not found");
}

bool Reader::record(const json::Value& value, std::string_view structName, std::initializer_list<Field> fields) {
  if (value.kind != json::Kind::object) return wrongType(value, "struct " + std::string(structName), "an object");
  // A null optional or presentNullable value is taken without calling read, so the target keeps
  // its value. A null defaulted value is kept only by the app; the tool passes it to read, which
  // rules on it. The key is pushed only around read, so nested faults name it.
  auto apply = [&](const Field& field, const json::Value& v) {
    if (v.isNull()) {
      if (field.need == Need::optional || field.need == Need::presentNullable) return true;
      if (field.need == Need::defaulted && !tool()) return true;
    }
    path_.push_back({std::string(field.key), false});
    bool ok = field.read(v);
    path_.pop_back();
    return ok;
  };
  // The tool goes through members in object order and ignores unknown keys. A known key fails as
  // duplicate at its second occurrence, possibly after the first was already read. Required keys
  // are checked only once every member has been read.
  if (tool()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& member : value.members) {
      std::size_t i = 0;
      for (const auto& field : fields) {
        if (field.key == member.key) break;
        ++i;
      }
      if (i == fields.size()) continue;
      if (seen[i]) return duplicate(member.key);
      seen[i] = true;
      if (!apply(fields.begin()[i], member.value)) return false;
    }
    std::size_t i = 0;
    for (const auto& field : fields) {
      if (!seen[i++] && field.need == Need::required) return missing(field.key);
    }
    return true;
  }
  // The app scans every member for each field in table order, so a duplicate is caught before that
  // field is read. A missing required or presentNullable key fails; a missing defaulted or
  // optional key leaves the target as it was.
  for (const auto& field : fields) {
    const json::Value* found = nullptr;
    for (const auto& member : value.members) {
      if (member.key != field.key) continue;
      if (found) return duplicate(field.key);
      found = &member.value;
    }
    if (!found) {
      if (field.need == Need::required || field.need == Need::presentNullable) return missing(field.key);
      continue;
    }
    if (!apply(field, *found)) return false;
  }
  return true;
}

bool Reader::text(const json::Value& value, std::string& out) {
  if (value.kind != json::Kind::string) return wrongType(value, "a string", "text");
  out = value.text;
  return true;
}

bool Reader::flag(const json::Value& value, bool& out) {
  if (value.kind != json::Kind::boolean) return wrongType(value, "a boolean", "a flag");
  out = value.boolean;
  return true;
}

bool Reader::number(const json::Value& value, std::uint64_t max, std::string_view width, std::uint64_t& out) {
  std::string appExpected = "a whole number (" + std::string(width) + ")";
  if (value.kind != json::Kind::number) return wrongType(value, width, appExpected);
  // The tool refuses a fraction or exponent outright; the app takes one whose
  // value is still a whole number in range, such as 5.0 or 5e2.
  switch (json::toUnsigned(value.text, !tool(), out)) {
    case json::Unsigned::ok:
      if (out <= max) return true;
      [[fallthrough]];
    case json::Unsigned::negative:
    case json::Unsigned::tooLarge: return invalidValue(value, width, "is out of range for " + std::string(width));
    case json::Unsigned::notWhole: return wrongType(value, width, appExpected);
  }
  return false;
}

bool Reader::u16(const json::Value& value, std::uint16_t& out) {
  std::uint64_t v;
  // The cast cannot truncate, because number() has already checked the value against the u16
  // maximum.
  if (!number(value, std::numeric_limits<std::uint16_t>::max(), "u16", v)) return false;
  out = static_cast<std::uint16_t>(v);
  return true;
}

bool Reader::u32(const json::Value& value, std::uint32_t& out) {
  std::uint64_t v;
  if (!number(value, std::numeric_limits<std::uint32_t>::max(), "u32", v)) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool Reader::u64(const json::Value& value, std::uint64_t& out) {
  return number(value, std::numeric_limits<std::uint64_t>::max(), "u64", out);
}

bool Reader::f64(const json::Value& value, double& out) {
  if (value.kind != json::Kind::number) return wrongType(value, "f64", "a number");
  // The whole text must be consumed, and the value must be finite. A text such as 1e400 makes
  // from_chars report out of range, which gives the range fault.
  auto [end, ec] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), out);
  if (ec != std::errc() || end != value.text.data() + value.text.size() || !std::isfinite(out))
    return invalidValue(value, "f64", "is out of range for a 64-bit floating-point number");
  return true;
}

// One name is written alone, two are joined with "or", and three or more are listed after "one
// of", separated by commas.
std::string Reader::unknownVariant(std::string_view name, const std::vector<std::string_view>& names) {
  std::string out = "unknown variant `" + std::string(name) + "`, expected ";
  if (names.size() == 1) return out + "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return out + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

bool Reader::variantIndex(const json::Value& value, std::string_view enumName,
                          const std::vector<std::string_view>& names, std::size_t& index) {
  // On a miss, lookup leaves index equal to names.size(), so callers must use index only after a
  // true.
  auto lookup = [&](std::string_view name) {
    for (index = 0; index < names.size(); ++index)
      if (names[index] == name) return true;
    return false;
  };
  if (value.kind == json::Kind::string) {
    if (lookup(value.text)) return true;
    if (tool()) return fail(unknownVariant(value.text, names));
    return fail("unknown " + std::string(enumName) + ": " + value.text);
  }
  // Only the tool takes the object form. With the wire names "on" and "off", {"on":null} or
  // {"on":{}} reads as index 0 under tool rules, while the app rejects any object as a type fault.
  if (!tool() || value.kind != json::Kind::object) {
    return wrongType(value, "enum " + std::string(enumName), "text");
  }
  // Only the tool reaches this point, so the empty app wording is never shown.
  if (value.members.size() != 1) return invalidValue(value, "map with a single key", "");
  const auto& member = value.members.front();
  if (!lookup(member.key)) return fail(unknownVariant(member.key, names));
  const json::Value& content = member.value;
  bool unit = content.isNull() || (content.kind == json::Kind::object && content.members.empty());
  if (!unit) return wrongType(content, "unit variant", "");
  return true;
}

// A value written right after a key takes no comma. Inside a container, the first item clears its
// flag and every later item is preceded by ','. At top level, where first_ is empty, nothing is
// written.
void Writer::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void Writer::key(std::string_view name) {
  separate();
  // Map keys are tunnel names from outside, so they are checked like texts.
  if (!unicode::valid(name) && !failure_) failure_ = Failure{"text is not valid UTF-8", {}};
  json::appendString(out_, name);
  out_ += ':';
  afterKey_ = true;
}

void Writer::text(std::string_view value) {
  separate();
  if (!unicode::valid(value) && !failure_) failure_ = Failure{"text is not valid UTF-8", {}};
  json::appendString(out_, value);
}

void Writer::f64(double value) {
  separate();
  // A non-finite value is written as null, to keep the output well formed, and fails the message
  // at finish().
  if (!std::isfinite(value)) {
    if (!failure_) failure_ = Failure{"a coordinate is not a finite number", {}};
    out_ += "null";
    return;
  }
  out_ += json::formatDouble(value);
}

Result<std::string> Writer::finish() {
  if (failure_) return std::unexpected(*failure_);
  // Moves the buffer out, so a Writer produces one message.
  return std::move(out_);
}

}  // namespace Proto::coding

namespace Proto {
// Appends the path only when there is one, e.g. "key `gateway_mac` not found (at
// `policies.wg0.except[0].network`)".
std::string Failure::describe() const { return path.empty() ? message : message + " (at `" + path + "`)"; }
}  // namespace Proto
