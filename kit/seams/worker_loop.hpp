#pragma once
// One thread that runs jobs in the order handed over, with every signal
// blocked, until it is stopped. The link, the Wi-Fi reader and the account
// store's worker each own one. An owner whose own state must change together
// with the queue (a job cut short, a queue replaced) does that inside
// `underLock`, under the loop's one lock.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

class WorkerLoop {
 public:
  using Job = std::function<void()>;

  // The queue as a step under the lock sees it.
  class Queue {
   public:
    bool stopping() const { return stopping_; }
    // Dropped once the loop is stopping.
    void push(Job job);
    void clear() { jobs_.clear(); }
    // Drops every job not yet started and lets the worker end once the job
    // in progress returns.
    void stop();

   private:
    friend class WorkerLoop;
    explicit Queue(std::condition_variable& ready) : ready_(ready) {}
    std::condition_variable& ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
  };

  // Starts the worker, named after `label` (a queue label such as
  // "io.quillfern.bramblecot.wifi") as `nameThisThread` names it.
  explicit WorkerLoop(std::string_view label = {});
  // Names the calling thread after `label`: thread names here hold 15
  // bytes, so the label's end, which says whose it is, is kept. An empty
  // label leaves the name alone.
  static void nameThisThread(std::string_view label);
  // Stops the loop if its owner has not, and joins the worker.
  ~WorkerLoop();
  WorkerLoop(const WorkerLoop&) = delete;
  WorkerLoop& operator=(const WorkerLoop&) = delete;

  // Queues `job` unless the loop is stopping.
  void submit(Job job) {
    underLock([&](Queue& queue) { queue.push(std::move(job)); });
  }

  bool stopping() {
    return underLock([](Queue& queue) { return queue.stopping(); });
  }

  // Runs `step(queue)` with the loop's lock held and returns what it
  // returns. The step must not wait or call back into the loop.
  template <class Step>
  std::invoke_result_t<Step&, Queue&> underLock(Step&& step) {
    std::lock_guard lock(mutex_);
    return step(queue_);
  }

  // Waits for the worker to end. Call after `Queue::stop`, from a thread
  // other than the worker.
  void join();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable ready_;
  Queue queue_{ready_};
  std::thread worker_;
};
