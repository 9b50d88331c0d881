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

// The most of a paste a name box reads, in bytes: far more than any name
// of `PolicyRowModel::nameChars` characters takes.
inline constexpr std::ptrdiff_t pasteBytes = std::ptrdiff_t(64) << 10;
// What a paste into a name box takes of `pasted`: its first line that holds
// anything but tabs and space separators, as `typeable` keeps it, cut to
// `room` characters. A line ends at a line feed, carriage return, vertical
// tab, form feed, next line, line separator or paragraph separator.
std::string pastedLine(std::string_view pasted, std::size_t room);

}  // namespace NameText
