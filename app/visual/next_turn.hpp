#pragma once
// A call put off to the next turn of the event loop, however often it is
// asked for before then: the layouts that move a fold or a sheet's place
// post their own steps, and what is placed after them reads sizes they
// have finished, once, instead of at every step.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

#include "visual/rest.hpp"

class NextTurn {
 public:
  // The call is made in `owner`'s thread and dropped with it.
  NextTurn(QObject* owner, std::function<void()> call) : owner(owner), call(std::move(call)) {}
  NextTurn(const NextTurn&) = delete;
  NextTurn& operator=(const NextTurn&) = delete;

  void ask() {
    if (pending) return;
    // What the call places is not at rest until it has been made.
    pending = Rest::Underway(owner, "a call put off to the next turn");
    QMetaObject::invokeMethod(
        owner,
        [this] {
          pending.reset();
          call();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject* owner;
  std::function<void()> call;
  Rest::Underway pending;
};
