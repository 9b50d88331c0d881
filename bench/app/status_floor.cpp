// The floor under the closed app's figure: what any program that asks the
// daemon for its status each second and reads the whole reply spends, and
// nothing more. It asks over the control socket once a second through the
// app's own link (so the reply is read and decoded on the link's thread,
// with the same reader) and does nothing with what it gets. Run beside the
// app against the same harness daemon (window-cpu's FLOOR=1), its CPU
// stands beside the app's, under the same load and the same host.
//
//   bramblecot-status-floor SOCKET

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "link/link.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bramblecot-status-floor SOCKET\n", stderr);
    return 2;
  }
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<seams::Job> jobs;
  const seams::Executor executor = [&](seams::Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    ready.notify_one();
  };
  Link link(executor, argv[1], [](std::string_view) {});
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    bool answered = false;
    link.ask(Proto::Requests::Status{}, [&](Link::Outcome) { answered = true; });
    while (!answered) {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return !jobs.empty(); });
      seams::Job job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job();
    }
    due += std::chrono::seconds(1);
    std::this_thread::sleep_until(due);
  }
}
