#include "seams/worker_loop.hpp"

#include <csignal>
#include <utility>

#include <pthread.h>

void WorkerLoop::Queue::push(Job job) {
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  ready_.notify_one();
}

void WorkerLoop::Queue::stop() {
  stopping_ = true;
  jobs_.clear();
  ready_.notify_all();
}

WorkerLoop::WorkerLoop(std::string_view label) {
  worker_ = std::thread([this, label = std::string(label)] {
    nameThisThread(label);
    serve();
  });
}

void WorkerLoop::nameThisThread(std::string_view label) {
  if (label.empty()) return;
  constexpr std::size_t room = 15;
  const std::string_view tail = label.size() > room ? label.substr(label.size() - room) : label;
  pthread_setname_np(pthread_self(), std::string(tail).c_str());
}

WorkerLoop::~WorkerLoop() {
  underLock([](Queue& queue) { queue.stop(); });
  join();
}

void WorkerLoop::join() {
  if (worker_.joinable()) worker_.join();
}

void WorkerLoop::serve() {
  // Signals go to the other threads, so no read, write or wait here is ever
  // cut short by one; a peer that goes away gives EPIPE (MSG_NOSIGNAL), not
  // SIGPIPE, and a child process runs with its own mask.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return queue_.stopping_ || !queue_.jobs_.empty(); });
      if (queue_.stopping_) return;
      job = std::move(queue_.jobs_.front());
      queue_.jobs_.pop_front();
    }
    job();
  }
}
