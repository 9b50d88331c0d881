#include "account/store_worker.hpp"

#include <csignal>

#include <pthread.h>

StoreWorker::StoreWorker(std::unique_ptr<SecretStore> store, seams::Executor executor)
    : store_(std::move(store)), executor_(std::move(executor)) {
  worker_ = std::thread([this] { serve(); });
}

StoreWorker::~StoreWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  ready_.notify_all();
  // A call waiting on an unlock prompt would otherwise hold the join.
  store_->interrupt();
  worker_.join();
  *alive_ = false;
}

void StoreWorker::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void StoreWorker::hand(std::function<void()> completion) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
  }
  // The flag is copied here, on the worker, while the destructor cannot yet
  // have passed its join; it is read only where the completion runs.
  executor_([alive = alive_, completion = std::move(completion)]() mutable {
    if (*alive) completion();
  });
}

void StoreWorker::serve() {
  // Signals go to the other threads.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}
