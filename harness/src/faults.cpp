/*
 * Maps each Fault to its control word and back through one table, and keeps armed fault rules in a
 * queue that take() uses up. arm appends a rule with a count, and take hands out the first
 * matching rule's fault and decrements its count. A rule is removed when its count reaches zero.
 */
#include "faults.hpp"

#include <array>
#include <utility>

namespace harness {
namespace {

// Both lookups scan this table; a Fault missing from it prints as "?".
constexpr std::array<std::pair<Fault, std::string_view>, 10> words{{
    {Fault::close, "close"},
    {Fault::garbage, "garbage"},
    {Fault::nonUtf8, "non_utf8"},
    {Fault::unknownResult, "unknown_result"},
    {Fault::twoReplies, "two_replies"},
    {Fault::split, "split"},
    {Fault::noNewline, "no_newline"},
    {Fault::hang, "hang"},
    {Fault::endless, "endless"},
    {Fault::refuse, "refuse"},
}};

}  // namespace

std::string_view faultWord(Fault fault) {
  for (const auto& [f, word] : words) {
    if (f == fault) return word;
  }
  return "?";
}

std::optional<Fault> faultFromWord(std::string_view word) {
  for (const auto& [f, w] : words) {
    if (w == word) return f;
  }
  return std::nullopt;
}

void FaultPlan::arm(Fault fault, std::uint32_t count, std::string command, std::string message) {
  // A count of zero arms nothing.
  if (count == 0) return;
  rules_.push_back({fault, count, std::move(command), std::move(message)});
}

std::optional<Fault> FaultPlan::take(const std::optional<std::string>& command, std::string* message) {
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    // A rule with a command skips requests whose command differs or could not be read; an empty
    // rule command matches all.
    if (!it->command.empty() && (!command || *command != it->command)) continue;
    Fault fault = it->fault;
    if (message) *message = it->message;
    // Erasing is safe here because the loop returns right away. arm(hang, 2, "status") fires on
    // two status requests, and the third gets no fault.
    if (--it->remaining == 0) rules_.erase(it);
    return fault;
  }
  return std::nullopt;
}

}  // namespace harness
