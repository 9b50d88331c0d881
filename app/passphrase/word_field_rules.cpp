/*
 * Plain rules behind a word box. command maps Return, Tab and Shift-Tab to an Outcome. pasteParts
 * uses hasWhiteSpace and splitAtWhiteSpace to choose between an ordinary insert and a list of
 * words. FocusFollower remembers the last focus value it acted on, so that each change is acted on
 * once.
 */
#include "passphrase/word_field_rules.hpp"

#include "unicode/unicode.hpp"

WordFieldRules::Outcome WordFieldRules::command(Command command, int index, bool last) {
  switch (command) {
    // Return is handled in every box, leaves the focus unset, and ends editing only in the last
    // box.
    case Command::newline: return {.handled = true, .endEditing = last, .focus = std::nullopt, .submit = true};
    case Command::tab:
      // A default Outcome means unhandled, so the key keeps its usual meaning.
      if (last) return {};
      return {.handled = true, .focus = index + 1};
    case Command::backtab:
      if (index == 0) return {};
      return {.handled = true, .focus = index - 1};
  }
  return {};
}

namespace {

bool hasWhiteSpace(std::string_view text) {
  const auto scalars = unicode::decode(text);
  // Text that does not decode counts as having no white space, so it goes to the validator as an
  // ordinary insert.
  if (!scalars) return false;
  for (char32_t c : *scalars)
    if (unicode::is_white_space(c)) return true;
  return false;
}

// The last character of UTF-8 `text`, or all of it when it does not decode.
std::string_view lastScalar(std::string_view text) {
  // Steps back over UTF-8 continuation bytes (top bits 10) to the last lead byte. For "café", this
  // returns the final two bytes that form é.
  for (std::size_t start = text.size(); start-- > 0;) {
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) return text.substr(start);
  }
  return text;
}

}  // namespace

std::vector<std::string> splitAtWhiteSpace(std::string_view text) {
  const auto scalars = unicode::decode(text);
  if (!scalars) return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(text)};
  std::vector<std::string> parts;
  std::u32string part;
  for (char32_t c : *scalars) {
    if (unicode::is_white_space(c)) {
      // A run of white space pushes nothing after its first character, because an empty part is
      // never stored.
      if (!part.empty()) parts.push_back(unicode::encode(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(unicode::encode(part));
  return parts;
}

std::optional<std::vector<std::string>> WordFieldRules::pasteParts(std::optional<std::string_view> text, bool cut) {
  if (!text) return std::nullopt;
  if (!hasWhiteSpace(*text)) {
    if (cut) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> parts = splitAtWhiteSpace(*text);
  // A cut text's last part may have been truncated by the read bound, unless white space ends the
  // text. For example, "one two thr" gives {one, two}, while "one two " keeps both.
  if (cut && !parts.empty() && !hasWhiteSpace(lastScalar(*text))) parts.pop_back();
  return parts;
}

WordFieldRules::Act FocusFollower::update(std::optional<int> focused, int index, bool editing) {
  // An unset applied means this is the first update, which always proceeds. Otherwise the same
  // value, including none, does nothing.
  if (applied && *applied == focused) return WordFieldRules::Act::nothing;
  applied = focused;
  if (focused == index && !editing) return WordFieldRules::Act::becomeCurrent;
  // For example, a change to none ends editing in whichever box has focus, while a change to
  // another box's index does nothing here.
  if (!focused && editing) return WordFieldRules::Act::endEditing;
  return WordFieldRules::Act::nothing;
}
