#pragma once
// What one word box does with its keystroke commands, a paste and a change
// of the shared focus index, as plain rules the box widget follows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts of `text` between runs of Unicode white space (new lines
// included), empty parts dropped. Text that is not UTF-8 is one part.
std::vector<std::string> splitAtWhiteSpace(std::string_view text);

struct WordFieldRules {
  enum class Command { newline, tab, backtab };

  struct Outcome {
    bool handled = false;      // false: the key keeps its usual meaning
    bool endEditing = false;   // the window's editing ends first
    std::optional<int> focus;  // the shared index moves here
    bool submit = false;
    bool operator==(const Outcome&) const = default;
  };
  // Return submits (ending editing first in the last box); Tab and
  // Shift-Tab move the index within the group and are left alone from the
  // last box (Tab) and the first (Shift-Tab).
  static Outcome command(Command command, int index, bool last);

  // The most of a paste a box reads, in bytes: far more than twelve words
  // with any white space a person puts between them.
  static constexpr std::ptrdiff_t pasteBytes = std::ptrdiff_t(64) << 10;
  // A paste of `text`: none when it goes in as an ordinary insert through
  // the box's filter (no text or no white space in it), else its parts
  // split at runs of white space, empty when it was white space alone.
  // When `text` is only the start of what was pasted (`cut`), a part it
  // ends in may be cut short and is left out, and a start without white
  // space is one word longer than any box takes: nothing is pasted.
  static std::optional<std::vector<std::string>> pasteParts(std::optional<std::string_view> text, bool cut = false);

  // What a box does when it is brought up to date.
  enum class Act { nothing, becomeCurrent, endEditing };
};

// The focus value a box last acted on: never, or a (possibly empty) index.
class FocusFollower {
 public:
  // Acts only when `focused` differs from the value last acted on, or on
  // the first update: the box becomes current when the index is its own
  // and it is not being edited; editing ends when the index is none and it
  // is being edited.
  WordFieldRules::Act update(std::optional<int> focused, int index, bool editing);

 private:
  std::optional<std::optional<int>> applied;
};
