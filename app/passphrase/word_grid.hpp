#pragma once
// The grid of word boxes as plain state: what each box shows and how typing,
// pasting and Return move the words and the one shared focus index. The
// words and the focus belong to the grid's owner; the grid reads and writes
// them through the owner's functions.

#include "passphrase/passphrase_tone.hpp"
#include "visual/animation.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WordGrid {
 public:
  // True when the text has at most Wordlist::longest characters (grapheme
  // clusters, as folding counts them) and each is a letter: a letter by its
  // Unicode category, with any combining marks it carries. Capitals and
  // accented letters pass; digits, signs and white space do not.
  static bool mayHold(std::string_view text);
  // The name of box `index`: "word-0", "word-1", ...
  static std::string box(int index);
  // "word 1" for box 0, and so on.
  static std::string placeholder(int index);

  // True when the word is not empty and no list word begins with it.
  static bool deadEnd(std::string_view word);
  // The edge of a box holding `word`, focused or not: a list word is
  // accent, a dead end bad, a focused box accent, an empty one the card's
  // edge, a word that could still grow warn.
  static Tone edge(std::string_view word, bool focused);
  // The typed text's colour: bad for a dead end, else ink.
  static Tone ink(std::string_view word);

  struct Owner {
    std::function<std::vector<std::string>&()> words;  // at least `count` entries
    std::function<std::optional<int>()> focused;
    std::function<void(std::optional<int>)> setFocused;
    std::function<void()> submit;   // Return in the last box
    std::function<void()> changed;  // after every change the boxes make to the words
    // A paste into a box could not be read: the words to show.
    std::function<void(const std::string& words)> refused = {};
  };

  // `turns` carries the move to the next box to the next turn of the loop.
  WordGrid(int count, Owner owner, Motion::Timeline& turns);
  WordGrid(const WordGrid&) = delete;
  WordGrid& operator=(const WordGrid&) = delete;

  int count() const { return size; }
  std::optional<int> focused() const { return owner.focused(); }
  void setFocused(std::optional<int> index) { owner.setFocused(index); }
  const std::string& word(int index) const;
  Tone edge(int index) const;
  Tone ink(int index) const;

  // The user changed box `index` to `text`: the folded text is stored and
  // `changed` told; a finished word in the focused box (not the last) moves
  // the focus on at the next turn.
  void type(int index, std::string_view text);
  // Pasted text with white space, split into `parts`, spread from box
  // `index` (from box 0 when there are `count` parts or more), folded but
  // not filtered; parts past the last box are dropped. The focus goes to
  // the box after the last one filled, or the last box; `changed` once.
  void spread(int index, const std::vector<std::string>& parts);
  // Return in box `index`: the next box, or for the last box no focus and
  // then `submit`.
  void returnPressed(int index);
  // A paste into a box could not be read; the words stay as they are.
  void refusePaste(const std::string& words);

 private:
  int size;
  Owner owner;
  Motion::Timeline& turns;
  std::unique_ptr<Motion::Ticket> moving;
};
