#pragma once

#include <QFont>

namespace corvane {

// The platform's current general font, with the colour emoji family (when installed) named
// right after the one the text resolves to: fontconfig ranks monochrome symbol fonts before it
// for the emoji in our texts (🎭, ⏳️, ✅), which would draw them as grey outlines. UI thread.
QFont applicationFont();

// Puts applicationFont() into every widget of the application: the application calls it once
// at start and the engine when the system's fonts change. Widgets keep what they set on their
// own font (pixel sizes, weights, spacing) and take the rest, the family above all, from it.
void applySystemFonts();

}  // namespace corvane
