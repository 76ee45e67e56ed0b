#pragma once

class QAbstractScrollArea;

namespace corvane {

// On a scrolling page, sliders, spin boxes and combo boxes take the mouse wheel only while
// they have the focus (a click or Tab gives it; the wheel alone no longer does). Over one
// that has not, the wheel scrolls the page, so an operator scrolling a long sheet never moves
// a value by passing over it. Covers the controls the page holds now and every one added
// later (rebuilt rows); the guard lives as long as the page.
void scrollPageOverUnfocusedControls(QAbstractScrollArea* page);

}  // namespace corvane
