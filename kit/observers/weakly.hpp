#pragma once
// A callback that may be called after its owner is gone: weakly(lifetime,
// body) runs `body` only while the owner's Lifetime lasts and otherwise does
// nothing (answering a default value where `body` answers one). Header only,
// Qt-free.

#include "observers/lifetime.hpp"

#include <memory>
#include <type_traits>
#include <utility>

template <class F>
auto weakly(const Lifetime& lifetime, F body) {
  return [weak = lifetime.watch(), body = std::move(body)](auto&&... args) mutable {
    if (!weak.expired()) return body(std::forward<decltype(args)>(args)...);
    using Result = decltype(body(std::forward<decltype(args)>(args)...));
    if constexpr (!std::is_void_v<Result>) return Result{};
  };
}
