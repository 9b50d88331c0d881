#pragma once
// How the protocol's readers and writers fail, and the two reader rule sets.

#include <expected>
#include <string>
#include <string_view>

namespace Proto {

// Which program's leniency a reader applies. The app gives a field's default
// for null and insists on `network` and `last_handshake_age_secs`; the tool
// refuses null where a default applies, refuses a key given twice and takes
// enum objects and `sale` flags.
enum class Rules { app, tool };

// A read or write failure. `message` holds the reader's words exactly (for
// the tool this is the whole text, " at line L column C" included where the
// fault is at envelope level). `path` is the app reader's chain of keys that
// led to the fault, such as "tunnels[0].issued.term_ends_at"; empty for the
// tool and for faults at the top.
struct Failure {
  std::string message;
  std::string path;

  // `message`, followed by " (at `path`)" when a path is known.
  std::string describe() const;
};

template <class T>
using Result = std::expected<T, Failure>;

// Reads one record from JSON text under the given rules: the whole record or
// a Failure. Specialised for every record type next to its declaration.
template <class T>
Result<T> decode(std::string_view json, Rules rules = Rules::app);

}  // namespace Proto
