#pragma once
// The words for a purchased tunnel's remaining term. Qt-free.

#include <cstdint>
#include <string>

struct Term {
  // "Term ended" when `now` is at or past `endsAt` (both Unix seconds);
  // otherwise by the whole days left, the fraction dropped: "Term ends
  // today", "Term ends tomorrow" or "Term ends in <n> days".
  static std::string said(std::uint64_t endsAt, std::uint64_t now);
};
