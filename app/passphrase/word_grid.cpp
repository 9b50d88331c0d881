/*
 * The grid model. mayHold is the filter for each box, and the static tone helpers colour a box
 * from Wordlist queries. type, spread and returnPressed move words and the shared focus through
 * the Owner's callbacks. Each change they make to the words ends with owner.changed, so the owner
 * can refresh the view.
 */
#include "passphrase/word_grid.hpp"

#include "core/wordlist.hpp"
#include "unicode/unicode.hpp"

#include <algorithm>

bool WordGrid::mayHold(std::string_view text) {
  const auto scalars = unicode::decode(text);
  if (!scalars) return false;
  const std::vector<std::size_t> starts = unicode::grapheme_starts(text);
  // Cluster c spans starts[c] to starts[c + 1], so the list holds one more entry than there are
  // clusters.
  const std::size_t clusters = starts.size() - 1;
  if (clusters > Wordlist::longest) return false;
  for (std::size_t c = 0; c < clusters; ++c) {
    const auto cluster = unicode::decode(text.substr(starts[c], starts[c + 1] - starts[c]));
    // Each cluster must open with a letter and carry only marks after it. For example, e written
    // with a combining accent is one cluster and passes, while "3" fails.
    if (!cluster || cluster->empty() || !unicode::is_letter(cluster->front())) return false;
    if (!std::all_of(cluster->begin() + 1, cluster->end(), unicode::is_mark)) return false;
  }
  return true;
}

std::string WordGrid::box(int index) { return "word-" + std::to_string(index); }

std::string WordGrid::placeholder(int index) { return "word " + std::to_string(index + 1); }

bool WordGrid::deadEnd(std::string_view word) { return !word.empty() && !Wordlist::couldGrow(word); }

Tone WordGrid::edge(std::string_view word, bool focused) {
  // The order matters: a list word is accent even if it could still grow, and a dead end is bad
  // even while focused. An empty focused box is accent, and an empty unfocused one is cardEdge.
  if (Wordlist::has(word)) return Tone::accent;
  if (deadEnd(word)) return Tone::bad;
  if (focused) return Tone::accent;
  if (word.empty()) return Tone::cardEdge;
  return Tone::warn;
}

Tone WordGrid::ink(std::string_view word) { return deadEnd(word) ? Tone::bad : Tone::ink; }

WordGrid::WordGrid(int count, Owner owner, Motion::Timeline& turns)
    : size(count), owner(std::move(owner)), turns(turns) {}

const std::string& WordGrid::word(int index) const { return owner.words()[std::size_t(index)]; }

Tone WordGrid::edge(int index) const { return edge(word(index), owner.focused() == index); }

Tone WordGrid::ink(int index) const { return ink(word(index)); }

void WordGrid::type(int index, std::string_view text) {
  std::string& stored = owner.words()[std::size_t(index)];
  // Stored folded, so the box's next refresh may show text that differs from what was typed.
  stored = Wordlist::fold(text);
  owner.changed();
  // Only the focused box advances on a finished word, and never past the last box.
  if (owner.focused() == index && index < size - 1 && Wordlist::finished(stored)) {
    // Not inside the text change that is still running in the box.
    moving = turns.after(0, [this, index] { owner.setFocused(index + 1); });
  }
}

void WordGrid::spread(int index, const std::vector<std::string>& parts) {
  const int count = int(parts.size());
  // For example, with 12 boxes, 3 parts pasted into box 5 fill boxes 5 to 7 and focus box 8.
  // Twelve or more parts start at box 0, and focus goes to min(11, 12) = 11.
  const int start = count < size ? index : 0;
  std::vector<std::string>& words = owner.words();
  for (int k = 0; k < count && start + k < size; ++k)
    words[std::size_t(start + k)] = Wordlist::fold(parts[std::size_t(k)]);
  owner.setFocused(std::min(size - 1, start + count));
  owner.changed();
}

void WordGrid::returnPressed(int index) {
  // The last box clears focus before submit, so editing ends first.
  if (index == size - 1) {
    owner.setFocused(std::nullopt);
    owner.submit();
  } else {
    owner.setFocused(index + 1);
  }
}

void WordGrid::refusePaste(const std::string& words) {
  if (owner.refused) owner.refused(words);
}
