#pragma once
// A record's members, each declared once: the key it goes by, what the
// record asks of that key, and the member it fills and is written from.
// How a member is read and written follows from its type, so the reader
// and the writer of a record cannot drift apart, and keys go out in the
// order they are declared.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "records.hpp"

namespace Proto::coding {

template <class T, class M>
struct Member {
  std::string_view key;
  Need need;
  M T::*at;
};

template <class T, class M>
constexpr Member<T, M> member(std::string_view key, Need need, M T::*at) {
  return {key, need, at};
}

template <class V>
inline constexpr bool isList = false;
template <class V>
inline constexpr bool isList<std::vector<V>> = true;
template <class V>
inline constexpr bool isMaybe = false;
template <class V>
inline constexpr bool isMaybe<std::optional<V>> = true;
template <class V>
inline constexpr bool isByName = false;
template <class V>
inline constexpr bool isByName<std::map<std::string, V>> = true;

// Reads one value by its type; records and enums by their own readers.
template <class V>
bool readValue(Reader& r, const json::Value& v, V& out) {
  if constexpr (std::is_same_v<V, std::string>) {
    return r.text(v, out);
  } else if constexpr (std::is_same_v<V, bool>) {
    return r.flag(v, out);
  } else if constexpr (std::is_same_v<V, std::uint16_t>) {
    return r.u16(v, out);
  } else if constexpr (std::is_same_v<V, std::uint32_t>) {
    return r.u32(v, out);
  } else if constexpr (std::is_same_v<V, std::uint64_t>) {
    return r.u64(v, out);
  } else if constexpr (std::is_same_v<V, double>) {
    return r.f64(v, out);
  } else if constexpr (isList<V>) {
    return r.list(v, out,
                  [&](const json::Value& item, typename V::value_type& into) { return readValue(r, item, into); });
  } else if constexpr (isByName<V>) {
    return r.map(v, out,
                 [&](const json::Value& item, typename V::mapped_type& into) { return readValue(r, item, into); });
  } else if constexpr (isMaybe<V>) {
    typename V::value_type value{};
    if (!readValue(r, v, value)) return false;
    out = std::move(value);
    return true;
  } else {
    return read(r, v, out);
  }
}

// Writes one value by its type; none is null.
template <class V>
void writeValue(Writer& w, const V& v) {
  if constexpr (std::is_same_v<V, std::string>) {
    w.text(v);
  } else if constexpr (std::is_same_v<V, bool>) {
    w.flag(v);
  } else if constexpr (std::is_same_v<V, std::uint16_t> || std::is_same_v<V, std::uint32_t> ||
                       std::is_same_v<V, std::uint64_t>) {
    w.number(v);
  } else if constexpr (std::is_same_v<V, double>) {
    w.f64(v);
  } else if constexpr (isList<V>) {
    w.list(v, [](Writer& wr, const typename V::value_type& item) { writeValue(wr, item); });
  } else if constexpr (isByName<V>) {
    w.beginObject();
    for (const auto& [name, item] : v) {
      w.key(name);
      writeValue(w, item);
    }
    w.endObject();
  } else if constexpr (isMaybe<V>) {
    if (v) writeValue(w, *v);
    else w.null();
  } else {
    write(w, v);
  }
}

// A record: its name (in the tool's type errors) and its members.
template <class T, class... M>
struct Record {
  std::string_view name;
  std::tuple<Member<T, M>...> members;

  explicit constexpr Record(std::string_view name, Member<T, M>... members) : name(name), members(members...) {}

  bool read(Reader& r, const json::Value& v, T& out) const {
    return std::apply(
        [&](const auto&... m) {
          return r.record(v, name, {Reader::Field{m.key, m.need, [&r, &out, &m](const json::Value& x) {
                                                    return readValue(r, x, out.*(m.at));
                                                  }}...});
        },
        members);
  }

  void write(Writer& w, const T& value) const {
    w.beginObject();
    writeMembers(w, value);
    w.endObject();
  }
  // The members alone, into an object the caller has opened.
  void writeMembers(Writer& w, const T& value) const {
    std::apply([&](const auto&... m) { ((w.key(m.key), writeValue(w, value.*(m.at))), ...); }, members);
  }
};

}  // namespace Proto::coding
