#pragma once

namespace corvane {

// Puts the platform's current general font into every widget of the application: the engine
// calls it when the system's fonts change. Widgets keep what they set on their own font
// (pixel sizes, weights, spacing) and take the rest, the family above all, from it. UI thread.
void applySystemFonts();

}  // namespace corvane
