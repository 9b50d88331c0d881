/*
 * Words a tunnel's remaining term by whole days left: 172799 seconds floor to 1, "tomorrow".
 */
#include "account/term.hpp"

std::string Term::said(std::uint64_t endsAt, std::uint64_t now) {
  if (endsAt <= now) return "Term ended";
  const std::uint64_t days = (endsAt - now) / 86400;
  if (days == 0) return "Term ends today";
  if (days == 1) return "Term ends tomorrow";
  return "Term ends in " + std::to_string(days) + " days";
}
