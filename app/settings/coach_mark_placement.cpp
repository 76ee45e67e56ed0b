/*
 * Computes the geometry of a tip card, its pointer and the spotlight around a target, as plain
 * arithmetic without shared state. computeCoachPlacement chooses the side and the room for the
 * card; fitCoachCard takes that placement and settles the height once the content's height is
 * known. Both keep the card 12 units inside the top and bottom insets, so a change to that margin
 * must be made in both.
 */
#include "app/settings/coach_mark_placement.h"

#include <algorithm>
#include <optional>

namespace corvane {

namespace {

// Clamp that does not assert when the range is empty: the lower bound wins.
double clampTo(double v, double lo, double hi) {
  if (hi < lo) return lo;
  return std::min(std::max(v, lo), hi);
}

}  // namespace

CoachTipPlacement computeCoachPlacement(double width, double height, const CoachInsets& insets, const CoachRect& t) {
  const bool wide = width >= 360;
  const double margin = wide ? 20 : 12;
  const double gap = wide ? 16 : 12;
  const double hMax = clampTo(0.28 * height, 174, 260);
  const double enoughRoom = height >= 560 ? 136 : 112;
  const double l = insets.left + margin;
  const double r = width - insets.right - margin;
  const double u = insets.top + 12;
  const double b = height - insets.bottom - 12;
  // 42 percent of the usable width, held to 300..400: a 1000-wide screen without insets has 960
  // usable, so 403.2 becomes 400.
  const double sideWidth = clampTo(0.42 * (r - l), 300, 400);

  if (width >= 700) {
    std::optional<CoachTipSide> side;
    double x = 0;
    if (r - t.right() - gap >= sideWidth) {
      side = CoachTipSide::right;
      x = t.right() + gap;
    } else if (t.left - l - gap >= sideWidth) {
      side = CoachTipSide::left;
      x = t.left - gap - sideWidth;
    }
    if (side) {
      const double h = clampTo(b - u, 96, hMax);
      const double top = clampTo(t.centreY() - h / 2, u, b - h);
      return {{x, top, sideWidth, h}, *side};
    }
  }
  const double roomBelow = b - t.bottom() - gap;
  const double roomAbove = t.top - u - gap;
  // Below wins when it has enough room, and also when both sides are cramped but it offers at
  // least as much as above.
  const bool below = roomBelow >= enoughRoom || roomBelow >= roomAbove;
  const double h = clampTo(below ? roomBelow : roomAbove, 96, hMax);
  const double top = clampTo(below ? t.bottom() + gap : t.top - gap - h, u, b - h);
  return {{l, top, r - l, h}, below ? CoachTipSide::below : CoachTipSide::above};
}

CoachRect fitCoachCard(const CoachTipPlacement& p, double contentHeight, double screenHeight, const CoachInsets& insets) {
  const CoachRect& r = p.rect;
  const double u = insets.top + 12;
  const double b = screenHeight - insets.bottom - 12;
  const double minimum = std::min(r.height, 116.0);
  // With a placement height of 96, content 150 tall and 500 between the margins, this gives 150;
  // content of 40 gives 96.
  const double h = std::max(minimum, std::min(contentHeight, std::max(r.height, b - u)));
  double top = r.top;
  switch (p.side) {
    case CoachTipSide::below: top = r.top; break;
    case CoachTipSide::above: top = r.bottom() - h; break;
    case CoachTipSide::right:
    case CoachTipSide::left: top = r.centreY() - h / 2; break;
  }
  return {r.left, clampTo(top, u, b - h), r.width, h};
}

CoachRect coachArrowRect(const CoachTipPlacement& p, const CoachRect& t) {
  const CoachRect& card = p.rect;
  switch (p.side) {
    case CoachTipSide::below:
    case CoachTipSide::above: {
      const double left = clampTo(t.centreX(), card.left + 12, card.right() - 12) - 12;
      // The pointer is 12 deep, so an offset of 11 makes it overlap the card by 1 and leaves no
      // gap between them.
      const double top = p.side == CoachTipSide::below ? card.top - 11 : card.bottom() - 1;
      return {left, top, 24, 12};
    }
    case CoachTipSide::right:
    case CoachTipSide::left: {
      const double top = clampTo(t.centreY(), card.top + 12, card.bottom() - 12) - 12;
      const double left = p.side == CoachTipSide::right ? card.left - 11 : card.right() - 1;
      return {left, top, 12, 24};
    }
  }
  return {};
}

CoachRect coachSpotlightHole(const CoachRect& t) {
  return {t.left - 10, t.top - 10, t.width + 20, t.height + 20};
}

}  // namespace corvane
