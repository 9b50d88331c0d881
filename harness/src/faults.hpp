#pragma once
// Scripted misbehaviour of the product socket, armed through the control
// channel so that clients' handling of a broken daemon can be tested.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

enum class Fault {
  close,          // read the request, carry nothing out, close the connection
  garbage,        // answer a line that is not JSON
  nonUtf8,        // answer a JSON-looking line holding bytes that are not UTF-8
  unknownResult,  // answer a reply whose `result` names no reply kind
  twoReplies,     // the real reply and a second `ok` line in one write
  split,          // the real reply in several writes, a short pause between them
  noNewline,      // the real reply without its line feed, then close
  hang,           // read the request and never answer
  endless,        // answer a line that never ends, for as long as the client reads
  refuse,         // answer an error reply with the rule's message; carry nothing out
};

// The control word of a fault and back.
std::string_view faultWord(Fault fault);
std::optional<Fault> faultFromWord(std::string_view word);

// Faults waiting for requests: each rule fires on the next `remaining`
// requests whose command matches (an empty command matches every request,
// an unreadable line included), the oldest rule first.
class FaultPlan {
 public:
  // `message` is what a refusal says.
  void arm(Fault fault, std::uint32_t count, std::string command, std::string message = {});
  void clear() { rules_.clear(); }
  bool empty() const { return rules_.empty(); }
  // The fault for this request, used up as it is returned; `message`, when
  // given, receives the rule's message.
  std::optional<Fault> take(const std::optional<std::string>& command, std::string* message = nullptr);

 private:
  struct Rule {
    Fault fault;
    std::uint32_t remaining;
    std::string command;
    std::string message;
  };
  std::deque<Rule> rules_;
};

}  // namespace harness
