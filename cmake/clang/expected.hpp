// Forced into every C++ file that clang compiles, ahead of everything else.
//
// libstdc++ 12 offers <expected> only when __cpp_concepts is at least
// 202002, and clang 16 still reports 201907: it implements the
// conditionally trivial special members that <expected> relies on, but not
// yet every other part of the concepts revision that the newer value
// announces. Raising the value for this one header, and for nothing else,
// lets clang compile the same library the gcc build uses. The checks below
// stop the build should a compiler lack what the header needs.
#pragma once

#pragma push_macro("__cpp_concepts")
#undef __cpp_concepts
#define __cpp_concepts 202002L
#include <expected>
#pragma pop_macro("__cpp_concepts")

#include <string>
#include <type_traits>

static_assert(__cpp_lib_expected >= 202202L);
static_assert(std::is_trivially_destructible_v<std::expected<int, int>>);
static_assert(!std::is_trivially_destructible_v<std::expected<std::string, int>>);
static_assert(std::is_trivially_copy_constructible_v<std::expected<int, int>>);
