#pragma once
// What the end-to-end tests read and check around a run of the program: the
// daemon fixtures in the tree, and an outcome's streams and exit status.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tool_process.hpp"

namespace clitest {

// The text of a harness daemon fixture.
inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(CLI_FIXTURES) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void expectSuccess(const Outcome& outcome, const std::string& out) {
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, out);
  EXPECT_EQ(outcome.status, 0);
}

// The one "error: " line of a failure, and what came on standard output before it.
inline void expectFailure(const Outcome& outcome, const std::string& text, const std::string& out = "") {
  EXPECT_EQ(outcome.out, out);
  EXPECT_EQ(outcome.err, "error: " + text + "\n");
  EXPECT_EQ(outcome.status, 1);
}

}  // namespace clitest
