#pragma once
// The life of an object that hands out callbacks which may run after it is
// gone (a completion from a worker, a timer, a reply): each callback is made
// with weakly(lifetime, body) and does nothing once the lifetime has ended.
// Declare it as the owner's last member, so it ends before any other member
// goes; an owner whose destructor body still works ends it first with end().
// Header only, Qt-free.

#include <memory>

class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // Ends it now: callbacks handed out so far do nothing from here on.
  void end() { token_.reset(); }
  // Ends it and begins a new one, for an owner that stops and starts again:
  // only callbacks handed out from now on run.
  void renew() { token_ = std::make_shared<int>(0); }

  // What a callback watches; expired once the lifetime has ended.
  std::weak_ptr<const void> watch() const { return token_; }

 private:
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};
