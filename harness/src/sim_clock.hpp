#pragma once
// Simulated time in whole Unix seconds. Running, it follows the machine's
// monotonic clock from where it was set; frozen, it moves only when told to,
// so tests decide exactly when a tunnel comes up or a handshake ages.

#include <chrono>
#include <cstdint>
#include <limits>

namespace harness {

class SimClock {
 public:
  SimClock(std::uint64_t start, bool frozen)
      : base_(start), anchor_(std::chrono::steady_clock::now()), frozen_(frozen) {}

  std::uint64_t now() const {
    if (frozen_) return base_;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - anchor_);
    return base_ + static_cast<std::uint64_t>(elapsed.count());
  }
  // The latest simulated time: the largest signed 64-bit Unix time, which
  // every client can still turn into a time point.
  static constexpr std::uint64_t latest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Whether moving on by `seconds` stays within `latest`; a jump past it
  // would wrap time round to the past.
  bool canAdvance(std::uint64_t seconds) const {
    std::uint64_t at = now();
    return at <= latest && seconds <= latest - at;
  }
  void advance(std::uint64_t seconds) { base_ += seconds; }
  bool frozen() const { return frozen_; }
  void setFrozen(bool frozen) {
    base_ = now();
    anchor_ = std::chrono::steady_clock::now();
    frozen_ = frozen;
  }

 private:
  std::uint64_t base_;
  std::chrono::steady_clock::time_point anchor_;
  bool frozen_;
};

// The machine's wall clock, in Unix seconds: where simulated time starts
// unless a fixture says otherwise.
inline std::uint64_t wallSeconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace harness
