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

// The card as drawn, for content `contentHeight` tall: at least the smaller of the placement's
// height and 116, and as tall as its content. Where the content is taller than the
// placement's room (a target that fills most of the screen leaves little room above or
// below it), the card grows to its content, up to the screen's height between its margins,
// and overlaps the target rather than scroll a few lines and cut its last one: it keeps the
// placement's edge next to the target where it can, and stays on the screen.
CoachRect fitCoachCard(const CoachTipPlacement& placement, double contentHeight, double screenHeight,
                       const CoachInsets& insets);

// The pointer between card and target: its rectangle (24 x 12 above/below, 12 x 24 at the
// sides), pointing at the target.
CoachRect coachArrowRect(const CoachTipPlacement& placement, const CoachRect& target);

// The spotlight's hole: the target grown by 10 on every side (drawn with corner radius 12).
CoachRect coachSpotlightHole(const CoachRect& target);

}  // namespace corvane
