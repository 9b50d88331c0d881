// The heap's give-back on a thread of its own: the asker is not held, and
// asks that come while one waits or runs do not pile up.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pages/heap_give_back.hpp"

namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable moved;
  bool open = false;
  int started = 0;
  int finished = 0;
  std::thread::id on;

  void run() {
    std::unique_lock lock(mutex);
    on = std::this_thread::get_id();
    ++started;
    moved.notify_all();
    moved.wait(lock, [&] { return open; });
    ++finished;
    moved.notify_all();
  }
  template <class Holds>
  void await(Holds holds) {
    std::unique_lock lock(mutex);
    moved.wait(lock, holds);
  }
};

TEST(HeapGiveBack, AsksReturnAtOnceAndThoseMeanwhileBringOneMore) {
  Gate gate;
  {
    pages::HeapGiveBack giveBack([&] { gate.run(); });
    giveBack.ask();
    gate.await([&] { return gate.started == 1; });
    EXPECT_NE(gate.on, std::this_thread::get_id()) << "not on the asker's thread";
    // The first is held under way: the asker goes on, and three asks
    // meanwhile give one more give-back, for what they freed.
    giveBack.ask();
    giveBack.ask();
    giveBack.ask();
    {
      std::lock_guard lock(gate.mutex);
      gate.open = true;
    }
    gate.moved.notify_all();
    gate.await([&] { return gate.finished >= 2; });
    giveBack.ask();
    gate.await([&] { return gate.finished >= 3; });
  }
  EXPECT_EQ(gate.finished, 3);
}

}  // namespace
