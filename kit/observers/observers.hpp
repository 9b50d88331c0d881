#pragma once
// The callbacks a model tells after each change. A watcher keeps its
// callback for as long as it holds the watch it was given: dropping the
// watch (its widget going) ends it, and a watch may outlive the list. A
// callback may drop its own watch or another's while being told, and may
// even end the list's owner. Qt-free; one thread.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

template <typename... Args>
class Observers {
  using Told = std::function<void(Args...)>;
  using Table = std::map<std::size_t, Told>;

 public:
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&& other) noexcept : table_(std::exchange(other.table_, {})), token_(other.token_) {}
    Watch& operator=(Watch&& other) noexcept {
      if (this != &other) {
        drop();
        table_ = std::exchange(other.table_, {});
        token_ = other.token_;
      }
      return *this;
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { drop(); }

    // Ends the watch now; its callback is not told again.
    void drop() {
      if (auto table = table_.lock()) table->erase(token_);
      table_.reset();
    }

   private:
    friend class Observers;
    Watch(std::weak_ptr<Table> table, std::size_t token) : table_(std::move(table)), token_(token) {}
    std::weak_ptr<Table> table_;
    std::size_t token_ = 0;
  };

  Observers() = default;
  Observers(const Observers&) = delete;
  Observers& operator=(const Observers&) = delete;

  [[nodiscard]] Watch watch(Told told) {
    table_->emplace(next_, std::move(told));
    return Watch(table_, next_++);
  }

  // Tells every callback watched when the telling began, in the order they
  // were watched, skipping any whose watch was dropped meanwhile.
  void tell(const Args&... args) const {
    // Held here, so the table outlives an owner that a callback ends.
    const std::shared_ptr<Table> table = table_;
    std::vector<std::size_t> tokens;
    tokens.reserve(table->size());
    for (const auto& entry : *table) tokens.push_back(entry.first);
    for (const std::size_t token : tokens) {
      const auto found = table->find(token);
      if (found == table->end()) continue;
      // A copy: the callback may drop its own watch while it runs.
      const Told told = found->second;
      told(args...);
    }
  }

  bool empty() const { return table_->empty(); }
  std::size_t size() const { return table_->size(); }

 private:
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
  std::size_t next_ = 0;
};
