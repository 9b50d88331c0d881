/*
 * Holds values for the in-memory store and tells each key's followers after a change. Every
 * MemoryDefaults setter bumps `writes`, stores its value in one variant map by key, replacing a
 * value of any kind, and then calls wrote(). Reads go through held(), which answers only when the
 * key is present and holds that exact kind. A key's follower list is made on its first watch and
 * is not removed here.
 */
#include "defaults/defaults.hpp"

namespace {
template <class T, class Values>
std::optional<T> held(const Values& values, std::string_view key) {
  const auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  // A key written as text reads as nothing here when asked for as a number, for example.
  if (const auto* value = std::get_if<T>(&found->second)) return *value;
  return std::nullopt;
}
}  // namespace

Observers<>::Watch Defaults::watch(std::string_view key, std::function<void()> told) {
  auto found = followers_.find(key);
  // The string_view lookup works through std::less<>; only a new entry needs its own std::string
  // key.
  if (found == followers_.end()) found = followers_.try_emplace(std::string(key)).first;
  return found->second.watch(std::move(told));
}

void Defaults::wrote(std::string_view key) {
  const auto found = followers_.find(key);
  // A key nobody has watched has no list, so writing it tells no one.
  if (found != followers_.end()) found->second.tell();
}

std::optional<bool> MemoryDefaults::boolean(std::string_view key) const { return held<bool>(values_, key); }

void MemoryDefaults::setBoolean(std::string_view key, bool value) {
  ++writes;
  values_.insert_or_assign(std::string(key), value);
  wrote(key);
}

std::optional<std::string> MemoryDefaults::text(std::string_view key) const { return held<std::string>(values_, key); }

void MemoryDefaults::setText(std::string_view key, std::string value) {
  ++writes;
  values_.insert_or_assign(std::string(key), std::move(value));
  wrote(key);
}

std::optional<std::vector<std::string>> MemoryDefaults::texts(std::string_view key) const {
  return held<std::vector<std::string>>(values_, key);
}

void MemoryDefaults::setTexts(std::string_view key, std::vector<std::string> value) {
  ++writes;
  values_.insert_or_assign(std::string(key), std::move(value));
  wrote(key);
}

std::optional<double> MemoryDefaults::number(std::string_view key) const { return held<double>(values_, key); }

void MemoryDefaults::setNumber(std::string_view key, double value) {
  ++writes;
  values_.insert_or_assign(std::string(key), value);
  wrote(key);
}

std::optional<Defaults::Bytes> MemoryDefaults::bytes(std::string_view key) const { return held<Bytes>(values_, key); }

void MemoryDefaults::setBytes(std::string_view key, Bytes value) {
  ++writes;
  values_.insert_or_assign(std::string(key), std::move(value));
  wrote(key);
}

void MemoryDefaults::remove(std::string_view key) {
  // Removing an absent key still counts as a write and still tells its followers.
  ++writes;
  const auto found = values_.find(key);
  if (found != values_.end()) values_.erase(found);
  wrote(key);
}
