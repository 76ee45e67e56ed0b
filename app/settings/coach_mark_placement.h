#pragma once

namespace corvane {

// Rectangles in screen (overlay) coordinates, y downwards.
struct CoachRect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  double centreX() const { return left + width / 2; }
  double centreY() const { return top + height / 2; }
  bool operator==(const CoachRect&) const = default;
};

struct CoachInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The side of the target on which the tip card lies.
enum class CoachTipSide { below, above, right, left };

struct CoachTipPlacement {
  CoachRect rect;  // the card; its height is the largest it may take
  CoachTipSide side = CoachTipSide::below;
};

// Where the tip card goes for a target on a screen of `width` x `height`.
CoachTipPlacement computeCoachPlacement(double width, double height, const CoachInsets& insets, const CoachRect& target);

// The pointer between card and target: its rectangle (24 x 12 above/below, 12 x 24 at the
// sides), pointing at the target.
CoachRect coachArrowRect(const CoachTipPlacement& placement, const CoachRect& target);

// The spotlight's hole: the target grown by 10 on every side (drawn with corner radius 12).
CoachRect coachSpotlightHole(const CoachRect& target);

}  // namespace corvane
