// The change callbacks: who is told, in which order, and what a callback
// may do to the list while it is being told.

#include "observers/observers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(ObserversTest, TellsEachWatcherInWatchOrderWithTheArguments) {
  Observers<int, std::string> list;
  std::vector<std::string> heard;
  auto first = list.watch([&](int n, const std::string& s) { heard.push_back("first " + std::to_string(n) + s); });
  auto second = list.watch([&](int n, const std::string& s) { heard.push_back("second " + std::to_string(n) + s); });
  list.tell(3, "x");
  EXPECT_EQ(heard, (std::vector<std::string>{"first 3x", "second 3x"}));
}

TEST(ObserversTest, AWatchEndsWhenDroppedDestroyedOrReplaced) {
  Observers<> list;
  std::vector<char> heard;
  auto a = list.watch([&] { heard.push_back('a'); });
  auto b = list.watch([&] { heard.push_back('b'); });
  {
    auto c = list.watch([&] { heard.push_back('c'); });
    list.tell();
  }
  a.drop();
  list.tell();
  // Assigning over a watch ends the one it held; the moved one lives on.
  auto d = list.watch([&] { heard.push_back('d'); });
  b = std::move(d);
  list.tell();
  Observers<>::Watch moved(std::move(b));
  list.tell();
  EXPECT_EQ(heard, (std::vector<char>{'a', 'b', 'c', 'b', 'd', 'd'}));
  moved.drop();
  EXPECT_TRUE(list.empty());
}

TEST(ObserversTest, ACallbackMayDropWatchesWhileBeingTold) {
  Observers<> list;
  std::vector<char> heard;
  Observers<>::Watch own, later;
  own = list.watch([&] {
    heard.push_back('a');
    own.drop();  // its own, while it runs
    later.drop();
  });
  later = list.watch([&] { heard.push_back('b'); });
  auto kept = list.watch([&] { heard.push_back('c'); });
  list.tell();
  list.tell();
  EXPECT_EQ(heard, (std::vector<char>{'a', 'c', 'c'}));
}

TEST(ObserversTest, AWatchAddedWhileTellingWaitsForTheNextChange) {
  Observers<> list;
  int told = 0;
  std::vector<Observers<>::Watch> added;
  auto adder = list.watch([&] { added.push_back(list.watch([&] { ++told; })); });
  list.tell();
  EXPECT_EQ(told, 0);
  list.tell();
  EXPECT_EQ(told, 1);
}

TEST(ObserversTest, TheListMayGoFirstOrWhileItTells) {
  auto list = std::make_unique<Observers<std::optional<double>>>();
  std::vector<std::optional<double>> heard;
  auto outliving = list->watch([&](std::optional<double> ease) { heard.push_back(ease); });
  // The owner ends inside a callback; the rest of the telling is safe.
  auto ending = list->watch([&](std::optional<double>) { list.reset(); });
  list->tell(0.25);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(heard, (std::vector<std::optional<double>>{0.25}));
  outliving.drop();  // and the watches after it
}

}  // namespace
