#pragma once
// What a fuzz target does when a reader breaks its promise: name the broken
// promise and show the input, then abort so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void broken(const char* promise, std::string_view input) {
  std::fprintf(stderr, "broken promise: %s\ninput (%zu bytes): ", promise, input.size());
  for (unsigned char c : input) {
    if (c >= 0x20 && c < 0x7f && c != '\\') std::fputc(c, stderr);
    else std::fprintf(stderr, "\\x%02x", c);
  }
  std::fputc('\n', stderr);
  std::abort();
}

inline void require(bool holds, const char* promise, std::string_view input) {
  if (!holds) broken(promise, input);
}

}  // namespace fuzz
