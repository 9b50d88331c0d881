#pragma once
// Shared shape of the reading tables: one JSON text, what the app's reader
// must do with it and what the tool's must do.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "proto/proto.hpp"

namespace Proto::testing {

// nullopt: the read succeeds. Otherwise the read fails; for the tool the text
// is the whole message, for the app a piece its description must hold.
struct ReadCase {
  const char* what;
  std::string json;
  std::optional<std::string> app;
  std::optional<std::string> tool;
};

inline constexpr std::nullopt_t reads = std::nullopt;

template <class T>
void checkBothRules(const ReadCase& c) {
  SCOPED_TRACE(std::string(c.what) + ": " + c.json);
  auto app = decode<T>(c.json, Rules::app);
  if (!c.app) {
    EXPECT_TRUE(app.has_value()) << "app: " << app.error().describe();
  } else {
    ASSERT_FALSE(app.has_value()) << "app read what it should refuse";
    EXPECT_NE(app.error().describe().find(*c.app), std::string::npos) << "app: " << app.error().describe();
  }
  auto tool = decode<T>(c.json, Rules::tool);
  if (!c.tool) {
    EXPECT_TRUE(tool.has_value()) << "tool: " << tool.error().message;
  } else {
    ASSERT_FALSE(tool.has_value()) << "tool read what it should refuse";
    EXPECT_EQ(tool.error().message, *c.tool);
    EXPECT_TRUE(tool.error().path.empty());
  }
}

// Writes `value` and fails the test on a write failure.
template <class T>
std::string written(const T& value) {
  auto text = encode(value);
  EXPECT_TRUE(text.has_value()) << text.error().describe();
  return text ? *text : std::string();
}

}  // namespace Proto::testing
