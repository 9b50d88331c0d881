#pragma once
// How the harness's client and the starters of its test doubles fail: with
// std::runtime_error, which the tests report as it stands.

#include <stdexcept>
#include <string>

namespace harness {

[[noreturn]] inline void failWith(const std::string& what) { throw std::runtime_error(what); }

}  // namespace harness
