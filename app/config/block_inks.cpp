/*
 * Keeps each block's spans together with the syntax context it starts and ends in. load works
 * every block in order; edited splices in unknown blocks, then works on from the previous block's
 * end context until a later known block starts in that same context; work fills one block and
 * moves the context past it.
 */
#include "config/block_inks.hpp"

#include "config/editor_marks.hpp"

#include <algorithm>

void BlockInks::load(int count, const Body& body) {
  blocks_.assign(std::size_t(std::max(count, 0)), Block{});
  Syntax::Context context;
  for (int i = 0; i < count; ++i) work(i, body(i), context);
}

int BlockInks::edited(int first, int removed, int added, const Body& body) {
  first = std::clamp(first, 0, count());
  // Removed blocks are clamped to those past first; for example, count 5, first 3 and removed 9
  // erase only 2.
  removed = std::clamp(removed, 0, count() - first);
  const auto at = blocks_.begin() + first;
  blocks_.erase(at, at + removed);
  blocks_.insert(blocks_.begin() + first, std::size_t(std::max(added, 0)), Block{});
  // Block 0 starts in a default context, and any other block starts where the one before it ended.
  Syntax::Context context = first > 0 ? blocks_[std::size_t(first - 1)].after : Syntax::Context{};
  int i = first;
  for (; i < count(); ++i) {
    const Block& block = blocks_[std::size_t(i)];
    // Past the edit, a block that starts where it started before ends
    // where it ended, and so does every one after it.
    if (i >= first + added && block.known && block.before == context) break;
    work(i, body(i), context);
  }
  return i;
}

void BlockInks::work(int i, const QString& body, Syntax::Context& context) {
  Block& block = blocks_[std::size_t(i)];
  block.before = context;
  block.spans.clear();
  if (hook_) {
    block.spans = EditorMarks::hookMarked(body);
  } else {
    for (const Syntax::Line& line : Syntax::lines(body)) Syntax::lineSpans(body, line.body, context, block.spans);
  }
  block.after = context;
  block.known = true;
}
