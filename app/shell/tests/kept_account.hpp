#pragma once
// An account kept through the app's own store, for the shell's in-process
// tests that need the tunnels page.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "event_loop_waits.hpp"
#include "shell/bramblecot_app.hpp"

namespace shelltest {

// Keeps an account through the delegate's store and waits for its answer.
inline void keepAccount(BramblecotApp& app, const std::string& id) {
  static constexpr std::uint8_t key[32] = {1, 2, 3};
  std::optional<KeychainStatus> status;
  app.delegate().keys().keepAccount(id, key, [&](KeychainStatus answer) { status = answer; });
  ASSERT_TRUE(spinUntil([&] { return status.has_value(); }));
  ASSERT_EQ(*status, keychain::stored);
}

}  // namespace shelltest
