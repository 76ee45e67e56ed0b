/*
 * Checks how a Bloc queues events, publishes states and manages its listeners. The sample bloc's
 * handlers copy the current state, change the copy and publish it, and its log records the order
 * in which handler bodies run. Events are handled before add returns when no other handler is
 * running, so the tests can check results straight away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/state_holder.h"

using namespace corvane;

namespace {

struct CounterState {
  int value = 0;
  std::vector<std::string> tags;
  // Publishing a state equal to the current one notifies nobody, so a field left out of this
  // comparison could change unnoticed by listeners.
  bool operator==(const CounterState&) const = default;
};

struct Increment {
  int by = 1;
};
struct Tag {
  std::string tag;
};
struct Nothing {};

class CounterBloc : public Bloc<CounterState> {
 public:
  CounterBloc() : Bloc(CounterState{}) {
    on<Increment>([this](const Increment& e) {
      auto next = state();
      next.value += e.by;
      publish(next);
      // An event added while handling runs after this handler has finished.
      if (next.value == 2) add(Tag{"two"});
      log.push_back("inc-end");
    });
    on<Tag>([this](const Tag& e) {
      auto next = state();
      next.tags.push_back(e.tag);
      log.push_back("tag");
      publish(next);
    });
    on<Nothing>([this](const Nothing&) { publish(state()); });
  }
  std::vector<std::string> log;
};

}  // namespace

TEST(StateHolder, PublishesOnlyChangedStatesInOrder) {
  CounterBloc bloc;
  std::vector<CounterState> seen;
  auto sub = bloc.listen([&](const CounterState& s) { seen.push_back(s); });
  bloc.add(Increment{});
  bloc.add(Nothing{});  // equal state: not published
  bloc.add(Increment{});
  // The second increment reaches 2 and adds Tag, yet "tag" comes after its "inc-end": the event
  // waited for the running handler to return.
  EXPECT_EQ(bloc.log, (std::vector<std::string>{"inc-end", "inc-end", "tag"}));
  // Two increments and one tag give three states; the equal state from Nothing is absent.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].value, 1);
  EXPECT_EQ(seen[2].tags, (std::vector<std::string>{"two"}));
}

TEST(StateHolder, ListenerRemovedDuringNotificationIsNotCalledAgain) {
  CounterBloc bloc;
  int first = 0, second = 0;
  Subscription subB;
  // Registered first, this listener runs before the other and cancels it in the middle of the very
  // first notification, which is why the second count stays 0.
  auto subA = bloc.listen([&](const CounterState&) {
    ++first;
    subB.cancel();
  });
  subB = bloc.listen([&](const CounterState&) { ++second; });
  bloc.add(Increment{});
  bloc.add(Increment{5});
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
}

TEST(StateHolder, ClosedHolderIgnoresEventsAndSubscriptionsMayOutliveIt) {
  Subscription sub;
  {
    CounterBloc bloc;
    // The subscription is declared outside the block, so it is still held when the bloc is
    // destroyed.
    sub = bloc.listen([](const CounterState&) {});
    bloc.close();
    bloc.add(Increment{});
    EXPECT_EQ(bloc.state().value, 0);
  }
  sub.cancel();  // the holder is gone: cancelling is a no-op, not a crash
}
