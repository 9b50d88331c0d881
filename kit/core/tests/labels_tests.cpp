/*
 * Pins each label constant both to a literal and to a byte count, so a stray or missing character
 * fails one of the two checks.
 */
#include "core/labels.hpp"

#include <gtest/gtest.h>

namespace {

// Ids, links and sign-in follow from these exact bytes.
TEST(Labels, AreFixed) {
  struct Case {
    std::string_view label;
    std::string_view value;
    std::size_t length;
  };
  const Case cases[] = {
      {Labels::account, "bramblecot-account", 18},
      {Labels::challengePrefix, "bramblecot-control-plane-sign-in", 32},
      {Labels::sealPurpose, "bramblecot-import-seal1", 23},
      {Labels::tunnelIdentity, "bramblecot-config-id", 20},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(each.label, each.value);
    // Streaming the value names which label had the wrong length.
    EXPECT_EQ(each.label.size(), each.length) << each.value;
  }
}

}  // namespace
