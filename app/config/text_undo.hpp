#pragma once
// The config editor's own undo: snapshots of the whole text and selection.
// The document's undo stays off, because the document cannot hold the
// text's own line terminators and its format changes would count as edits.

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class TextUndo {
 public:
  struct Snapshot {
    QString text;
    int anchor = 0;
    int position = 0;
    bool operator==(const Snapshot&) const = default;
  };

  // The oldest steps go beyond this many.
  static constexpr std::size_t depth = 200;

  // Before an edit, with the state it starts from. A typed insertion at
  // `typedAt` that continues the previous one joins its step, so one undo
  // removes the whole run of typing; any other edit is a step of its own.
  // `typedLength` is the typed length, or none for an edit that is not
  // typing.
  void edited(const Snapshot& before, int typedAt, std::optional<int> typedLength);

  // Ends a run of typing.
  void breakTyping() { typedEnd_.reset(); }
  // The caret moved: a run of typing goes on only from where it ended.
  void caretMoved(int position) {
    if (typedEnd_ != position) typedEnd_.reset();
  }

  // The state to go back to, given the current one; none when there is
  // nothing to undo.
  std::optional<Snapshot> undo(const Snapshot& current);
  std::optional<Snapshot> redo(const Snapshot& current);

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  void clear();

 private:
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  std::optional<int> typedEnd_;
};
