/*
 * Converts hand and body feature vectors to and from flat number lists. In a hand list the
 * position alone tells which feature a value is, so extras are written and read in whole groups,
 * without gaps.
 */
#include "app/vision/pose_features.h"

#include "app/vision/pose_types.h"

namespace corvane {

namespace {
// Checks the half-open range from..to, so (0, 4) covers extra0 to extra3.
bool allPresent(const std::array<std::optional<double>, 9>& extra, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!extra[i]) return false;
  }
  return true;
}
}  // namespace

bool HandPoseFeatures::hasGroupA() const { return allPresent(extra, 0, 4); }
bool HandPoseFeatures::hasGroupsAB() const { return allPresent(extra, 0, 8); }
bool HandPoseFeatures::hasAllExtras() const { return hasGroupsAB() && extra[8].has_value(); }

std::vector<double> HandPoseFeatures::toList() const {
  std::vector<double> values(base.begin(), base.end());
  // The first incomplete group ends the list. With extra0 to extra6 set, group B lacks one value,
  // so 14 values are written and extra4 to extra6 are dropped.
  std::size_t extras = hasAllExtras() ? 9 : hasGroupsAB() ? 8 : hasGroupA() ? 4 : 0;
  for (std::size_t i = 0; i < extras; ++i) values.push_back(*extra[i]);
  return values;
}

HandPoseFeatures HandPoseFeatures::fromList(const std::vector<double>& values) {
  if (values.size() < 10) throw PoseFormatError("hand features need at least 10 values");
  HandPoseFeatures f;
  for (std::size_t i = 0; i < 10; ++i) f.base[i] = values[i];
  // Rounds down to a whole group: 16 values fill the base and group A, and the last two are
  // ignored.
  std::size_t extras = values.size() >= 19 ? 9 : values.size() >= 18 ? 8 : values.size() >= 14 ? 4 : 0;
  for (std::size_t i = 0; i < extras; ++i) f.extra[i] = values[10 + i];
  return f;
}

std::vector<double> BodyPoseFeatures::toList() const { return {body.begin(), body.end()}; }

BodyPoseFeatures BodyPoseFeatures::fromList(const std::vector<double>& values) {
  // Only the lower bound is checked; values after the twelfth are ignored.
  if (values.size() < 12) throw PoseFormatError("body features need at least 12 values");
  BodyPoseFeatures f;
  for (std::size_t i = 0; i < 12; ++i) f.body[i] = values[i];
  return f;
}

}  // namespace corvane
