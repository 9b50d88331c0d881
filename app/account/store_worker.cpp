#include "account/store_worker.hpp"

#include "observers/weakly.hpp"

StoreWorker::StoreWorker(std::unique_ptr<SecretStore> store, seams::Executor executor)
    : store_(std::move(store)), executor_(std::move(executor)) {}

StoreWorker::~StoreWorker() {
  loop_.underLock([](WorkerLoop::Queue& queue) { queue.stop(); });
  // A call waiting on an unlock prompt would otherwise hold the join.
  store_->interrupt();
  loop_.join();
  alive_.end();
}

void StoreWorker::hand(std::function<void()> completion) {
  if (loop_.stopping()) return;
  // The token is watched here, on the worker, while the destructor cannot
  // yet have passed its join; it is looked at only where the completion runs.
  executor_(weakly(alive_, std::move(completion)));
}
