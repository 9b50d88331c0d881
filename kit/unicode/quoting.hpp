#pragma once
// Outside text shown safely in messages: the quoted form with its escapes,
// and the terminal-safe form that escapes only what could move a cursor or
// forge a line. One piece for the tool's words and the protocol readers'.
// Locale-free: the output never depends on the environment.

#include <cstddef>
#include <string>
#include <string_view>

namespace unicode {

// Most characters a shown text may take; none means whole.
inline constexpr std::size_t whole = std::string_view::npos;

// The quoted form: the text between double quotes, with `"` and `\` escaped
// by a backslash; tab, carriage return, line feed and NUL as \t \r \n \0;
// any other character that cannot be printed (is_printable: the unseen ones
// among them) as \u{hex} (lower case). A byte
// that is not part of valid UTF-8 is written as \x followed by two hex digits,
// so nothing the user typed is lost from a message. An emoji sequence
// (emoji_sequence_at: its presentation selectors, joiners and flag tags)
// shows as itself.
// With a `limit`, a text whose escaped form is longer than `limit` characters
// is cut to its first `limit` - 1 characters and "…" (U+2026) inside the
// quotes; an escape or an emoji sequence is never split.
std::string quoted(std::string_view text, std::size_t limit = whole);

// Outside text made safe for a terminal: C0 and C1 controls, DEL, the
// invisible format characters and separators (is_invisible_format: every
// bidirectional control, the zero-width characters, tags, U+2028 and
// U+2029), the unseen characters (is_unseen: default-ignorable code points,
// noncharacters, private use) and bytes that are not UTF-8 take the quoted
// form's escapes, so a label or a daemon's words cannot move the cursor,
// retitle the window, forge a line, hide or reorder what is printed, or
// look blank or like another name; only inside an emoji sequence
// (emoji_sequence_at) do the selectors, joiners and tags that draw it show
// as themselves. Everything else, quotes and backslashes
// included, is left as it is: a text without those characters comes back
// byte for byte. `limit` cuts as for quoted().
std::string visible(std::string_view text, std::size_t limit = whole);

}  // namespace unicode
