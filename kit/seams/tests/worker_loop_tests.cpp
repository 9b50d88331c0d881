// The worker loop the link, the Wi-Fi reader and the account store's worker
// share: order, stopping with a job under way, and the signal mask.

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>

#include "seams/worker_loop.hpp"

namespace {

TEST(WorkerLoopTest, RunsJobsInTheOrderHandedOverOnOneThreadOfItsOwn) {
  WorkerLoop loop;
  std::vector<int> ran;
  std::vector<std::thread::id> on;
  std::promise<void> finished;
  for (int i = 0; i < 5; ++i) {
    // Capturing i by value makes each job record its own index.
    loop.submit([&, i] {
      ran.push_back(i);
      on.push_back(std::this_thread::get_id());
    });
  }
  // A job pushed from a step under the lock wakes the worker as well.
  loop.underLock([&](WorkerLoop::Queue& queue) { queue.push([&] { finished.set_value(); }); });
  // Jobs run in order, so once the last one has run the five before it are done, and the promise
  // makes their writes visible here.
  finished.get_future().get();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  for (const auto& id : on) {
    EXPECT_EQ(id, on.front());
    // Every job ran on one thread, and it is not the test's own thread.
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(WorkerLoopTest, StoppingDropsWhatWaitsAndLetsTheJobUnderWayFinish) {
  WorkerLoop loop;
  std::promise<void> started, release;
  bool firstDone = false, laterRan = false;
  loop.submit([&] {
    started.set_value();
    // Blocking here keeps the worker inside the first job, so the second job stays queued through
    // the stop.
    release.get_future().get();
    firstDone = true;
  });
  loop.submit([&] { laterRan = true; });
  started.get_future().get();
  EXPECT_FALSE(loop.stopping());
  // The stop is set under the queue's lock while a job runs, and stopping() reports it at once.
  loop.underLock([](WorkerLoop::Queue& queue) { queue.stop(); });
  EXPECT_TRUE(loop.stopping());
  // This job arrives after the stop and is dropped, like the one already waiting.
  loop.submit([&] { laterRan = true; });
  release.set_value();
  // join returns only after the running job, released just above, has finished.
  loop.join();
  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(laterRan);
}

TEST(WorkerLoopTest, ClearingDropsOnlyTheWaitingJobs) {
  WorkerLoop loop;
  std::promise<void> started, release, finished;
  std::vector<int> ran;
  loop.submit([&] {
    started.set_value();
    release.get_future().get();
    ran.push_back(1);
  });
  loop.submit([&] { ran.push_back(2); });
  started.get_future().get();
  loop.underLock([&](WorkerLoop::Queue& queue) {
    // clear drops only waiting job 2, leaving running job 1 untouched, and a later push still
    // runs.
    queue.clear();
    queue.push([&] {
      ran.push_back(3);
      finished.set_value();
    });
  });
  release.set_value();
  finished.get_future().get();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(WorkerLoopTest, JobsRunWithEverySignalBlocked) {
  WorkerLoop loop;
  std::promise<sigset_t> mask;
  loop.submit([&] {
    sigset_t current;
    // A null new set leaves the mask as it is and only reads it.
    pthread_sigmask(SIG_SETMASK, nullptr, &current);
    mask.set_value(current);
  });
  const sigset_t seen = mask.get_future().get();
  for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP, SIGUSR1})
    EXPECT_EQ(sigismember(&seen, signal), 1) << signal;
}

TEST(WorkerLoopTest, AnUnstoppedLoopStopsAndJoinsWhenDestroyed) {
  bool ran = false;
  {
    std::promise<void> done;
    WorkerLoop loop;
    loop.submit([&] {
      ran = true;
      done.set_value();
    });
    // Waiting here means the destructor meets an idle loop whose job has already run.
    done.get_future().get();
  }
  EXPECT_TRUE(ran);
}

// Threads are named after their queue's label, its end kept within the
// 15 bytes a thread name holds here.
TEST(WorkerLoopTest, TheWorkerIsNamedAfterItsLabelsEnd) {
  const struct {
    std::string_view label;
    const char* name;
  } cases[] = {
      {"io.quillfern.bramblecot.port.daemon", "cot.port.daemon"},
      {"io.quillfern.bramblecot.wifi", "bramblecot.wifi"},
      {"short", "short"},
  };
  for (const auto& c : cases) {
    WorkerLoop loop(c.label);
    std::promise<std::string> named;
    loop.submit([&] {
      char name[16] = {};
      // Sixteen bytes hold 15 characters plus NUL; a longer label keeps its last 15 characters,
      // for example cot.port.daemon.
      pthread_getname_np(pthread_self(), name, sizeof name);
      named.set_value(name);
    });
    EXPECT_EQ(named.get_future().get(), c.name) << c.label;
  }
}

}  // namespace
