#pragma once
// The heap's free pages handed back to the system (giveBackFreed) on a
// thread of its own: after a large piece of work let go of its memory the
// walk over the heap takes tens of milliseconds, and the thread that asks
// (the window's, at rest after a long scroll) is not to be held for it.
// Asks made while a give-back waits to start are one; an ask made while one
// runs brings one more after it, for what was freed meanwhile.

#include <atomic>
#include <cstdint>
#include <functional>

#include "pages/large_pages.hpp"
#include "seams/worker_loop.hpp"

namespace pages {

class HeapGiveBack {
 public:
  // `giveBack` runs on the worker, never on the thread that asks.
  explicit HeapGiveBack(std::function<void()> giveBack = giveBackFreed);
  // A give-back under way ends first; one still waiting does not start.
  ~HeapGiveBack();
  HeapGiveBack(const HeapGiveBack&) = delete;
  HeapGiveBack& operator=(const HeapGiveBack&) = delete;

  // Returns at once.
  void ask();
  // How many asks it has had.
  std::uint64_t asks() const { return asks_; }

  // The process's one, made on first use.
  static HeapGiveBack& process();

 private:
  const std::function<void()> giveBack_;
  std::atomic<bool> waiting_{false};
  std::atomic<std::uint64_t> asks_{0};
  // Last, so it starts once everything its jobs touch is in place.
  WorkerLoop loop_{"io.quillfern.bramblecot.heap"};
};

}  // namespace pages
