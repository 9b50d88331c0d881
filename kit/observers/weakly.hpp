#pragma once
// A callback that may be called after its owner is gone: the owner keeps a
// token alive for as long as it lives, and hands out its callbacks through
// weakly(token, body), which runs `body` only while the token lives and
// otherwise does nothing (answering a default value where `body` answers
// one). Header only, Qt-free.

#include <memory>
#include <type_traits>
#include <utility>

template <class F>
auto weakly(const std::shared_ptr<int>& alive, F body) {
  return [weak = std::weak_ptr<int>(alive), body = std::move(body)](auto&&... args) mutable {
    if (!weak.expired()) return body(std::forward<decltype(args)>(args)...);
    using Result = decltype(body(std::forward<decltype(args)>(args)...));
    if constexpr (!std::is_void_v<Result>) return Result{};
  };
}
