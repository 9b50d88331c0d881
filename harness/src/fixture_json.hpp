#pragma once
// The protocol's records inside fixtures and control lines: read by the
// protocol's own reader, written in their wire form.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "proto/proto.hpp"

namespace harness {

// A record of the protocol read from its wire form inside a fixture, by the
// protocol's own reader.
template <class T>
inline std::expected<T, std::string> record(const nlohmann::json& value, std::string_view what) {
  auto read = Proto::decode<T>(value.dump(), Proto::Rules::app);
  if (!read) return std::unexpected(std::string(what) + ": " + read.error().describe());
  return *read;
}

template <class T>
inline std::expected<std::vector<T>, std::string> recordList(const nlohmann::json& value, std::string_view what) {
  if (!value.is_array()) return std::unexpected(std::string(what) + ": expected a list");
  std::vector<T> out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto one = record<T>(value[i], std::string(what) + "[" + std::to_string(i) + "]");
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

template <class T>
inline nlohmann::json wire(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return nlohmann::json(std::string(Proto::wireName(value)));
  } else {
    auto text = Proto::encode(value);
    return text ? nlohmann::json::parse(*text) : nlohmann::json(nullptr);
  }
}

}  // namespace harness
