#include "pages/heap_give_back.hpp"

#include <utility>

namespace pages {

HeapGiveBack::HeapGiveBack(std::function<void()> giveBack) : giveBack_(std::move(giveBack)) {}

HeapGiveBack::~HeapGiveBack() {
  loop_.underLock([](WorkerLoop::Queue& queue) { queue.stop(); });
  loop_.join();
}

void HeapGiveBack::ask() {
  ++asks_;
  if (waiting_.exchange(true)) return;
  loop_.submit([this] {
    // Cleared before the walk, so an ask that comes during it brings one
    // more after it.
    waiting_ = false;
    giveBack_();
  });
}

HeapGiveBack& HeapGiveBack::process() {
  static HeapGiveBack one;
  return one;
}

}  // namespace pages
