/*
 * An in-memory settings store: one map holds each key's value as either a flag or a text, and each
 * write bumps `writes`.
 */
#include "shell/defaults.hpp"

std::optional<bool> MemoryDefaults::boolean(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  // A key stored as text reads as no flag rather than false; `text` does the same the other way
  // round.
  if (const auto* value = std::get_if<bool>(&found->second)) return *value;
  return std::nullopt;
}

void MemoryDefaults::setBoolean(std::string_view key, bool value) {
  ++writes;
  values_.insert_or_assign(std::string(key), value);
}

std::optional<std::string> MemoryDefaults::text(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  if (const auto* value = std::get_if<std::string>(&found->second)) return *value;
  return std::nullopt;
}

void MemoryDefaults::setText(std::string_view key, std::string value) {
  ++writes;
  values_.insert_or_assign(std::string(key), std::move(value));
}
