/*
 * Keeps undo and redo stacks of whole-text snapshots. A run of typing shares one step, tracked by
 * the offset where the typing ended.
 */
#include "config/text_undo.hpp"

void TextUndo::edited(const Snapshot& before, int typedAt, std::optional<int> typedLength) {
  // For example, typing one character at 5 sets typedEnd_ to 6, and typing next at 6 joins that
  // step with no push.
  const bool joins = typedLength && typedEnd_ == typedAt && !undo_.empty();
  if (!joins) {
    undo_.push_back(before);
    if (undo_.size() > depth) undo_.erase(undo_.begin());
  }
  // Any new edit discards the redo history.
  redo_.clear();
  typedEnd_ = typedLength ? std::optional<int>(typedAt + *typedLength) : std::nullopt;
}

std::optional<TextUndo::Snapshot> TextUndo::undo(const Snapshot& current) {
  // After an undo or redo, typing starts a new step.
  typedEnd_.reset();
  if (undo_.empty()) return std::nullopt;
  Snapshot back = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(current);
  return back;
}

std::optional<TextUndo::Snapshot> TextUndo::redo(const Snapshot& current) {
  typedEnd_.reset();
  if (redo_.empty()) return std::nullopt;
  Snapshot forward = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(current);
  return forward;
}

void TextUndo::clear() {
  undo_.clear();
  redo_.clear();
  typedEnd_.reset();
}
