#pragma once
// Unicode services the standard library lacks, for the Qt-free layers.
// Everything takes and gives UTF-8. Backed by utf8proc; no tables here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unicode {

// The scalar values of `text`, or nullopt when it is not valid UTF-8
// (overlong forms, surrogates and values past U+10FFFF are invalid).
std::optional<std::u32string> decode(std::string_view text);

// True when `text` is valid UTF-8.
bool valid(std::string_view text);

// The length in bytes of the valid UTF-8 sequence that starts at `at`
// (< text.size()), or 0 when the bytes there do not start one. `scalar`,
// when given, receives the value of a valid sequence.
std::size_t sequence_at(std::string_view text, std::size_t at, char32_t* scalar = nullptr);

// The text with every maximal invalid UTF-8 sequence (the longest run that
// starts a valid sequence without finishing it, or else one byte) replaced
// by U+FFFD.
std::string lossy(std::string_view bytes);

// Appends the UTF-8 form of one scalar value (a surrogate or out-of-range
// value is written as U+FFFD).
void append(std::string& out, char32_t scalar);
std::string encode(std::u32string_view scalars);

// Normalisation forms C and D; nullopt when `text` is not valid UTF-8.
std::optional<std::string> nfc(std::string_view text);
std::optional<std::string> nfd(std::string_view text);

// Full case folding followed by NFC: two texts are equal ignoring case and
// normalisation when their folds are equal. nullopt on invalid UTF-8.
std::optional<std::string> fold(std::string_view text);

// Lower and upper case by each scalar's simple mapping. Bytes that do not
// decode are copied through unchanged.
std::string lower(std::string_view text);
std::string upper(std::string_view text);
// Lower case by the full, locale-independent mapping: the simple mapping plus
// the unconditional one-to-many entries of SpecialCasing.txt (U+0130 gives
// "i" followed by U+0307). Context-dependent entries (final sigma) are not
// applied. Bytes that do not decode are copied through unchanged.
std::string lower_full(std::string_view text);

// General categories L* (letters, any case or script) and M* (combining
// marks).
bool is_letter(char32_t scalar);
bool is_mark(char32_t scalar);

// General category Zs (space separator).
bool is_space_separator(char32_t scalar);
// The White_Space property: Zs, Zl, Zp, and U+0009..U+000D, U+0085.
bool is_white_space(char32_t scalar);
// General category Cc: the C0 controls, DEL and the C1 controls.
bool is_control(char32_t scalar);
// Not drawn, yet able to hide, join, break or reorder the text around it:
// general category Cf (the bidirectional controls, zero-width characters,
// tags and other format characters), Zl and Zp (the line and paragraph
// separators).
bool is_invisible_format(char32_t scalar);
// Shows as nothing, or as nothing two terminals agree on, whatever its
// category: every code point with the Default_Ignorable_Code_Point property
// (the Hangul fillers, the combining grapheme joiner, the variation
// selectors and the other blanks as well as the format characters), every
// noncharacter (U+FDD0..U+FDEF and the last two of each plane) and every
// private-use character. A name made of them looks blank, or like another.
bool is_unseen(char32_t scalar);
// Printable in a terminal's sense: not a control, format, surrogate,
// private-use, unassigned or unseen character, or a separator other than
// the plain space.
bool is_printable(char32_t scalar);

// The length in bytes of the emoji sequence of UTS #51 that starts at `at`
// (< text.size()), or 0 when none does: a pictograph or other emoji joined
// to what follows by the characters that only mean something there, each
// one where Unicode's emoji data (kit/unicode/emoji_tables.hpp) places it.
// Those are a presentation selector (U+FE0E, U+FE0F) after a character that
// has that variation sequence, the keycap (U+FE0F U+20E3) after its bases,
// a skin tone after an emoji, a zero-width joiner (U+200D) between two
// pictographs (Extended_Pictographic) each with its selector or skin tone,
// and the tags of a subdivision flag after the black flag. A sequence of one
// character with nothing joined gives 0. The characters of a sequence show
// as one picture, so the shown forms leave them as they are; anywhere else
// the same selectors, joiners and tags are unseen.
std::size_t emoji_sequence_at(std::string_view text, std::size_t at);

// Outside text, such as a name, made fit to stand inside a sentence without
// reordering the words around it: when it holds a right-to-left letter or
// digit or a directional embedding or override, it comes wrapped in U+2068
// FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, which also end
// any embedding it leaves open. Isolate controls of its own, which could
// close the wrapping early or keep it open past the end, are dropped, and a
// paragraph break, which would end the wrapping, becomes a space. Other
// text comes back as it is.
std::string isolated(std::string_view text);

// Count of scalar values; an undecodable byte counts as one.
std::size_t scalar_count(std::string_view text);

// Byte offsets where each extended grapheme cluster starts (UAX #29); the
// last entry is text.size(). Invalid bytes each form a cluster of their own.
std::vector<std::size_t> grapheme_starts(std::string_view text);

// `text` cut for showing: whole when it has at most `characters`
// user-perceived characters (the clusters of grapheme_starts) and at most
// `bytes` bytes; otherwise its longest start that keeps within both with
// "…" (U+2026) after it, then "…". The start ends between clusters, or
// between scalars when the first cluster alone takes more bytes than are
// left. Reads at most `bytes` + 4 bytes of `text`, so its cost does not
// grow with the text. Bytes that are not UTF-8 stay as they are.
std::string shortened(std::string_view text, std::size_t characters, std::size_t bytes);

}  // namespace unicode
