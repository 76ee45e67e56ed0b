/*
 * Turns a cue's result, and the follow-up action it may carry, into text: the type's name, then
 * its fields in round brackets where it has any. std::visit picks the branch by the alternative
 * held, and a deferred result calls the other overload for its action, giving for example
 * CueActionDeferred(TurnPageAction).
 */
#include "app/execution/cue_action_result.h"

#include <cstdio>

namespace corvane {

namespace {

// %g keeps six significant digits and drops trailing zeros: 180 gives "180", 0.1234567 gives
// "0.123457".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Joins several lambdas into one callable whose overload is chosen by argument type. With no
// catch-all branch, a new variant alternative fails to compile until it gets its own lambda.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

std::string toString(const CueDeferredAction& action) {
  // std::visit needs the same return type from all branches, hence the std::string around bare
  // literals.
  return std::visit(Overloaded{
                        [](const TurnPageAction&) { return std::string("TurnPageAction"); },
                        [](const VisionWristVolumeAction& a) {
                          return "VisionWristVolumeAction(" + a.title + ", " + number(a.initialVolume) + ", " +
                                 a.preferredHand.value_or("none") + ", " + number(a.sensitivity) + ")";
                        },
                        [](const VisionPoseDetectorAction& a) {
                          return "VisionPoseDetectorAction(" + a.groupId + ", " + a.groupName + ")";
                        },
                        [](const VisionUnavailableAction& a) { return "VisionUnavailableAction(" + a.message + ")"; },
                    },
                    action);
}

std::string toString(const CueActionResult& result) {
  return std::visit(Overloaded{
                        [](const CueActionCompleted&) { return std::string("CueActionCompleted"); },
                        [](const CueActionSkipped&) { return std::string("CueActionSkipped"); },
                        [](const CueActionFailed& f) { return "CueActionFailed(" + f.message + ")"; },
                        [](const CueActionPauseActivated& p) {
                          std::string out = "CueActionPauseActivated([";
                          // Ids "a" and "b" give "([a, b])"; an empty list gives "([])".
                          for (std::size_t i = 0; i < p.pausedCueIds.size(); ++i) {
                            if (i) out += ", ";
                            out += p.pausedCueIds[i];
                          }
                          return out + "])";
                        },
                        [](const CueActionDeferred& d) { return "CueActionDeferred(" + toString(d.action) + ")"; },
                    },
                    result.value());
}

}  // namespace corvane
