#pragma once
// Text rules of a tunnel's typed name: characters are user-perceived ones
// (extended grapheme clusters), never UTF-16 units or bytes, and only tabs
// and Unicode space separators are trimmed. UTF-8 in and out.

#include <cstddef>
#include <string>
#include <string_view>

namespace NameText {

// Trimmed at both ends of tabs and space separators (category Zs).
std::string trimmed(std::string_view text);
// What a typed or pasted name keeps: everything but control characters
// (C0, DEL and C1: tabs, line breaks, bells, escapes, NULs) and the
// invisible characters that hide or reorder text (bidirectional marks,
// embeddings, overrides and isolates, zero-width spaces, tags, the line
// and paragraph separators). The zero-width joiner and non-joiner stay:
// some scripts and emoji are spelled with them. Bytes that are not UTF-8
// stay too.
std::string typeable(std::string_view text);
// The number of user-perceived characters.
std::size_t characters(std::string_view text);
// The text cut after `limit` user-perceived characters.
std::string cut(std::string_view text, std::size_t limit);

}  // namespace NameText
