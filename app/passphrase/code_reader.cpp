/*
 * Decodes grey frames on one background thread and sends the decoded texts back to the main
 * thread, which filters them and reports each one while skipping repeats. Shared is what the two
 * threads both touch: the one-frame slot, its mutex and condition variable, the busy flag and the
 * handover count. Memory is touched only on the main thread: the callbacks and the last texts
 * reported. The constructor starts the thread, offer fills the slot, and each result clears busy
 * before see runs. The destructor stops and joins the thread.
 */
#include "passphrase/code_reader.hpp"

#include "seams/worker_loop.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

// What the reading thread and the frame's giver share.
struct CodeReader::Shared {
  std::unique_ptr<CodeDecoder> decoder;
  seams::Executor toMain;
  // Set by offer's compare-exchange. It is cleared on the main thread when a result lands, or at
  // once when take yields no frame, so any offer made in between is refused.
  std::atomic<bool> busy{false};
  std::atomic<std::size_t> handed{0};
  std::mutex lock;
  std::condition_variable woken;
  // Holds at most one frame. The reading thread empties it under the lock before decoding.
  std::optional<GreyFrame> slot;
  bool ending = false;
  std::thread reading;
};

// What only the main thread touches; results hold it weakly, so those that
// arrive after the reader is gone do nothing.
struct CodeReader::Memory {
  Calls calls;
  std::optional<std::string> lastFound;
  std::optional<std::string> lastUnwanted;
  std::weak_ptr<Shared> shared;

  void see(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      // For texts {"a","b"} where only "b" is accepted, unwanted("a") fires and then found("b");
      // anything after "b" is never looked at.
      if (calls.accepts && calls.accepts(text)) {
        // One accepted code ends the list, reported or not.
        if (lastFound == text) return;
        lastFound = text;
        if (calls.found) calls.found(text);
        return;
      }
      // Compared only with the most recent unwanted text, so "x","y","x" reports all three while
      // "x","x" reports once.
      if (lastUnwanted == text) continue;
      lastUnwanted = text;
      if (calls.unwanted) calls.unwanted(text);
    }
  }
};


CodeReader::CodeReader(Calls calls, std::unique_ptr<CodeDecoder> decoder, seams::Executor toMain)
    : shared(std::make_shared<Shared>()), memory(std::make_shared<Memory>()) {
  memory->calls = std::move(calls);
  memory->shared = shared;
  shared->decoder = std::move(decoder);
  shared->toMain = std::move(toMain);
  // The thread holds a raw pointer, which stays usable because the destructor joins the thread
  // before the members that own Shared are released.
  Shared* s = shared.get();
  std::weak_ptr<Memory> answerTo = memory;
  s->reading = std::thread([s, answerTo] {
    WorkerLoop::nameThisThread(label);
    for (;;) {
      GreyFrame frame;
      {
        std::unique_lock hold(s->lock);
        // The predicate covers spurious wakeups, and ending is checked first, so a frame still in
        // the slot at shutdown is abandoned.
        s->woken.wait(hold, [s] { return s->ending || s->slot.has_value(); });
        if (s->ending) return;
        frame = std::move(*s->slot);
        s->slot.reset();
      }
      // A failed read counts as no code.
      std::vector<std::string> texts = s->decoder ? s->decoder->decode(frame) : std::vector<std::string>{};
      s->toMain([answerTo, texts = std::move(texts)] {
        const auto memory = answerTo.lock();
        if (!memory) return;
        // busy is cleared before see runs, so a callback may already offer the next frame.
        if (const auto owner = memory->shared.lock()) owner->busy.store(false);
        memory->see(texts);
      });
    }
  });
}

CodeReader::~CodeReader() {
  {
    std::lock_guard hold(shared->lock);
    shared->ending = true;
  }
  shared->woken.notify_all();
  if (shared->reading.joinable()) shared->reading.join();
}

bool CodeReader::offer(const std::function<std::optional<GreyFrame>()>& take) {
  bool expected = false;
  // Only one of several concurrent callers can flip false to true; the rest return without running
  // take.
  if (!shared->busy.compare_exchange_strong(expected, true)) return false;
  std::optional<GreyFrame> frame = take ? take() : std::nullopt;
  if (!frame) {
    shared->busy.store(false);
    return false;
  }
  {
    std::lock_guard hold(shared->lock);
    shared->slot = std::move(frame);
  }
  // Counts only frames that actually reached the slot.
  shared->handed.fetch_add(1);
  shared->woken.notify_one();
  return true;
}

bool CodeReader::offer(GreyFrame frame) {
  // The frame is captured by reference; this is sound because take runs synchronously inside
  // offer.
  return offer([&frame]() -> std::optional<GreyFrame> { return std::move(frame); });
}

// Goes straight to the filter; it neither uses the reading thread nor touches busy.
void CodeReader::saw(const std::vector<std::string>& texts) { memory->see(texts); }

void CodeReader::fail(std::string_view words) {
  if (memory->calls.failed) memory->calls.failed(words);
}

bool CodeReader::busy() const { return shared->busy.load(); }

std::size_t CodeReader::handed() const { return shared->handed.load(); }
