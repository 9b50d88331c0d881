#pragma once
// The user's settings store (keys in lower camel case). The app keeps them
// in QSettings; tests use the in-memory store.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "observers/observers.hpp"

class Defaults {
 public:
  virtual ~Defaults() = default;
  // Nothing when the key is absent or does not hold a value of that kind.
  virtual std::optional<bool> boolean(std::string_view key) const = 0;
  virtual void setBoolean(std::string_view key, bool value) = 0;
  virtual std::optional<std::string> text(std::string_view key) const = 0;
  virtual void setText(std::string_view key, std::string value) = 0;
  virtual std::optional<std::vector<std::string>> texts(std::string_view key) const = 0;
  virtual void setTexts(std::string_view key, std::vector<std::string> value) = 0;
  virtual std::optional<double> number(std::string_view key) const = 0;
  virtual void setNumber(std::string_view key, double value) = 0;
  // Data: bytes as they are, kept apart from texts.
  using Bytes = std::vector<std::uint8_t>;
  virtual std::optional<Bytes> bytes(std::string_view key) const = 0;
  virtual void setBytes(std::string_view key, Bytes value) = 0;
  // Afterwards the key is absent, whatever it held.
  virtual void remove(std::string_view key) = 0;

  // One stored value, many followers: `told` runs after every write or
  // removal of `key` through this store, the same value written again
  // included, for as long as the watch returned is held. A follower may
  // drop its own watch or others' while being told.
  [[nodiscard]] Observers<>::Watch watch(std::string_view key, std::function<void()> told);

 protected:
  Defaults() = default;
  // A copy takes the values only: followers stay with the store they watch.
  Defaults(const Defaults&) {}
  Defaults& operator=(const Defaults&) { return *this; }

  // Each store calls this after it has written or removed `key`.
  void wrote(std::string_view key);

 private:
  // One list per key, so a write tells only that key's followers.
  std::map<std::string, Observers<>, std::less<>> followers_;
};

class MemoryDefaults final : public Defaults {
 public:
  std::optional<bool> boolean(std::string_view key) const override;
  void setBoolean(std::string_view key, bool value) override;
  std::optional<std::string> text(std::string_view key) const override;
  void setText(std::string_view key, std::string value) override;
  std::optional<std::vector<std::string>> texts(std::string_view key) const override;
  void setTexts(std::string_view key, std::vector<std::string> value) override;
  std::optional<double> number(std::string_view key) const override;
  void setNumber(std::string_view key, double value) override;
  std::optional<Bytes> bytes(std::string_view key) const override;
  void setBytes(std::string_view key, Bytes value) override;
  void remove(std::string_view key) override;

  bool holds(std::string_view key) const { return values_.contains(std::string(key)); }
  // How many times anything was written, to show that a key was left alone.
  int writes = 0;

 private:
  std::map<std::string, std::variant<bool, std::string, std::vector<std::string>, double, Bytes>, std::less<>> values_;
};
