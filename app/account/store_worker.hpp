#pragma once
// Runs secret-store calls on one worker thread of their own, in the order
// handed over, and hands each result back through the injected executor.
// Any call may wait on the keyring's own unlock prompt for as long as the
// user takes, so none may run on the main thread, listings included.

#include <functional>
#include <memory>
#include <utility>

#include "account/secret_store.hpp"
#include "seams/seams.hpp"
#include "seams/worker_loop.hpp"
#include "observers/lifetime.hpp"

class StoreWorker {
 public:
  // Starts the worker. `executor` carries every result back to the model's
  // thread.
  StoreWorker(std::unique_ptr<SecretStore> store, seams::Executor executor);
  // Drops the jobs not yet started, interrupts the one in progress and joins
  // the worker. Results not yet delivered are never delivered.
  ~StoreWorker();
  StoreWorker(const StoreWorker&) = delete;
  StoreWorker& operator=(const StoreWorker&) = delete;

  // Runs `work` with the store on the worker, then `done` with its result on
  // the executor's thread. `done` may be empty.
  template <class Result>
  void run(std::function<Result(SecretStore&)> work, std::function<void(Result)> done) {
    loop_.submit([this, work = std::move(work), done = std::move(done)]() mutable {
      Result result = work(*store_);
      if (done) hand([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
  }

 private:
  void hand(std::function<void()> completion);

  const std::unique_ptr<SecretStore> store_;
  const seams::Executor executor_;
  // Ended on the model's thread once the worker is joined (so not last,
  // where the loop must be): completions already queued on the executor
  // do nothing once the worker is gone.
  Lifetime alive_;

  // Last, so it starts once everything its jobs touch is in place.
  WorkerLoop loop_;
};
