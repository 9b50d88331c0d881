#pragma once
// Test steps that hand a request to `Keys` and run the answers queued for
// the test's thread until its own answer has come.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "account/keys.hpp"
#include "support.hpp"

namespace keystest {

inline std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The status `keepAccount` answers; 1 (no status) when no answer came.
inline KeychainStatus keep(Keys& keys, linktest::ManualQueue& queue, const std::string& id, const std::string& key) {
  std::optional<KeychainStatus> status;
  keys.keepAccount(id, bytesOf(key), [&](KeychainStatus answer) { status = answer; });
  EXPECT_TRUE(queue.runUntil([&] { return status.has_value(); }));
  return status.value_or(1);
}

}  // namespace keystest
