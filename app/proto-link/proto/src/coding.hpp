#pragma once
// The machinery that every record's reader and writer shares: one reader for
// both rule sets (the app's and the tool's), driven by a table of fields per
// record, and a compact writer.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "proto/failure.hpp"

namespace Proto::coding {

// What a record asks of one key.
enum class Need {
  required,         // present and not null, in both programs
  defaulted,        // absent keeps the default; null: the app keeps it, the tool fails
  optional,         // absent or null reads as none
  presentNullable,  // the app wants the key present, null reads as none; the tool: optional
};

class Reader {
 public:
  explicit Reader(Rules rules) : rules_(rules) {}

  bool tool() const { return rules_ == Rules::tool; }
  const Failure& failure() const { return failure_; }

  // Records the first failure, with the current key path (app only); false.
  bool fail(std::string message);
  // Fails with a type error: the tool's "invalid type: X, expected E", the
  // app's "expected A but found X".
  bool wrongType(const json::Value& found, std::string_view toolExpected, std::string_view appExpected);
  bool invalidValue(const json::Value& found, std::string_view toolExpected, std::string_view appWhy);

  // How the tool names a value it found: "null", "boolean `true`",
  // "integer `5`", "floating point `5.0`", "string \"x\"", "sequence", "map".
  static std::string found(const json::Value& value);

  struct Field {
    std::string_view key;
    Need need;
    std::function<bool(const json::Value&)> read;
  };
  // Reads an object by its field table. The app takes the fields in table
  // order; the tool takes the object's members in their order and checks
  // missing keys afterwards. A known key given twice fails in both.
  bool record(const json::Value& value, std::string_view structName, std::initializer_list<Field> fields);

  bool text(const json::Value& value, std::string& out);
  bool flag(const json::Value& value, bool& out);
  bool u16(const json::Value& value, std::uint16_t& out);
  bool u32(const json::Value& value, std::uint32_t& out);
  bool u64(const json::Value& value, std::uint64_t& out);
  bool f64(const json::Value& value, double& out);

  template <class T, class F>
  bool list(const json::Value& value, std::vector<T>& out, F&& readItem) {
    if (value.kind != json::Kind::array) return wrongType(value, "a sequence", "a list");
    std::vector<T> items(value.items.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      path_.push_back({"[" + std::to_string(i) + "]", true});
      bool ok = readItem(value.items[i], items[i]);
      path_.pop_back();
      if (!ok) return false;
    }
    out = std::move(items);
    return true;
  }
  bool texts(const json::Value& value, std::vector<std::string>& out) {
    return list(value, out, [&](const json::Value& v, std::string& s) { return text(v, s); });
  }

  template <class T, class F>
  bool map(const json::Value& value, std::map<std::string, T>& out, F&& readItem) {
    if (value.kind != json::Kind::object) return wrongType(value, "a map", "an object");
    std::map<std::string, T> entries;
    for (const auto& member : value.members) {
      if (entries.contains(member.key)) return duplicate(member.key);
      path_.push_back({member.key, false});
      T item{};
      bool ok = readItem(member.value, item);
      path_.pop_back();
      if (!ok) return false;
      entries.emplace(member.key, std::move(item));
    }
    out = std::move(entries);
    return true;
  }

  // An enum by its wire strings, in table order. The tool also takes an
  // object whose one key is a wire string and whose value is null or {}.
  template <class E, std::size_t N>
  bool enumeration(const json::Value& value, E& out, std::string_view enumName, const std::string_view (&wires)[N]) {
    std::vector<std::string_view> names(wires, wires + N);
    std::size_t index;
    if (!variantIndex(value, enumName, names, index)) return false;
    out = static_cast<E>(index);
    return true;
  }
  bool variantIndex(const json::Value& value, std::string_view enumName, const std::vector<std::string_view>& names,
                    std::size_t& index);
  // "unknown variant `x`, expected ..." with the names listed as the tool does.
  static std::string unknownVariant(std::string_view name, const std::vector<std::string_view>& names);

  bool duplicate(std::string_view key);
  bool missing(std::string_view key);

  void push(std::string key) { path_.push_back({std::move(key), false}); }
  void pop() { path_.pop_back(); }

 private:
  bool number(const json::Value& value, std::uint64_t max, std::string_view width, std::uint64_t& out);

  // One step of the path: a key (joined with '.') or a list index ("[i]").
  // Keys are the daemon's texts and may be empty or start with '['.
  struct Segment {
    std::string text;
    bool index = false;
  };

  Rules rules_;
  std::vector<Segment> path_;
  Failure failure_;
};

// Compact JSON writer. Texts that are not valid UTF-8 are refused, not
// altered: the first such text fails the whole message.
class Writer {
 public:
  Writer() { out_.reserve(128); }

  void beginObject() {
    separate();
    out_ += '{';
    first_.push_back(true);
  }
  void endObject() {
    out_ += '}';
    first_.pop_back();
  }
  void beginArray() {
    separate();
    out_ += '[';
    first_.push_back(true);
  }
  void endArray() {
    out_ += ']';
    first_.pop_back();
  }
  void key(std::string_view name);
  void text(std::string_view value);
  void flag(bool value) {
    separate();
    out_ += value ? "true" : "false";
  }
  void number(std::uint64_t value) {
    separate();
    out_ += std::to_string(value);
  }
  void f64(double value);
  void null() {
    separate();
    out_ += "null";
  }
  void texts(const std::vector<std::string>& values) {
    beginArray();
    for (const auto& v : values) text(v);
    endArray();
  }
  template <class T, class F>
  void list(const std::vector<T>& values, F&& write) {
    beginArray();
    for (const auto& v : values) write(*this, v);
    endArray();
  }
  template <class T, class F>
  void optional(const std::optional<T>& value, F&& write) {
    if (value) write(*this, *value);
    else null();
  }
  void optionalText(const std::optional<std::string>& value) {
    if (value) text(*value);
    else null();
  }

  Result<std::string> finish();

 private:
  void separate();

  std::string out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
  std::optional<Failure> failure_;
};

// Parses `text` and reads it with `read`, turning a parse fault into a
// Failure (with " at line L column C").
template <class T, class F>
Result<T> decodeWith(std::string_view text, Rules rules, F&& read) {
  auto parsed = json::parse(text);
  if (!parsed)
    return std::unexpected(Failure{parsed.error().message + json::position(text, parsed.error().offset), {}});
  Reader reader(rules);
  T value{};
  if (!read(reader, *parsed, value)) return std::unexpected(reader.failure());
  return value;
}

}  // namespace Proto::coding
