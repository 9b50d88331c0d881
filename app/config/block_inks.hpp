#pragma once
// The config editor's spans kept per block of its document, as a syntax
// highlighter keeps its formats: an edit works out the spans of its own
// blocks again, and of the blocks after them only while the context they
// start in (the section they stand in, the section names met before) comes
// out different from the one they were worked out in. So a keystroke costs
// its line, and a paste the lines it brought, whatever the text's length.
//
// A block is what the document holds between two of its block breaks: one
// line of the text, or several where NEL or U+2028 end lines inside it.

#include "config/syntax.hpp"

#include <QString>

#include <functional>
#include <vector>

class BlockInks {
 public:
  // Block i's body, its text without the break that ends it. Asked for
  // blocks in ascending order.
  using Body = std::function<QString(int block)>;

  // Hook mode is fixed for the editor's life: a sudo span over the body of
  // every line that holds "sudo", and nothing else.
  explicit BlockInks(bool hook) : hook_(hook) {}

  // Takes `count` blocks afresh.
  void load(int count, const Body& body);

  // The `removed` blocks from `first` on were replaced by `added` blocks.
  // Works out those again, then the later ones whose context changed, and
  // returns the end of what it worked out (one past the last block).
  int edited(int first, int removed, int added, const Body& body);

  int count() const { return int(blocks_.size()); }
  // Block i's spans as Syntax::spans gives them for the whole text, their
  // locations counted from the block's start.
  const std::vector<Syntax::Span>& spans(int block) const { return blocks_[std::size_t(block)].spans; }

 private:
  struct Block {
    Syntax::Context before;
    Syntax::Context after;
    std::vector<Syntax::Span> spans;
    bool known = false;
  };
  // Works out block i from `context`, which it moves past the block.
  void work(int i, const QString& body, Syntax::Context& context);

  bool hook_;
  std::vector<Block> blocks_;
};
