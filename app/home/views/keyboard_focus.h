#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace corvane {

// The keyboard paths of the home screen's own controls. Space is GO and Escape the panic
// stop on this screen, so a focused control answers Return and Enter instead; a key the
// operator bound never gets here (the application's key filter takes it first).

// The focus ring's colour: the theme's primary, which every theme keeps apart from its
// surfaces.
QColor focusRingColour();
// Draws the ring just inside `box`: a 2 px line in the ring colour with a 1 px dark or
// light halo inside it, so it reads over a dark bar, a light list and a coloured row alike.
void paintFocusRing(QPainter& p, const QRectF& box, double radius);
// Lets Tab reach `widget` and draws the focus ring over it while it has the focus; a button
// also clicks on Return and Enter.
void takeKeyboardFocus(QWidget* widget, double radius);

}  // namespace corvane
