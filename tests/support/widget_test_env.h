#pragma once

#include <string>

#include <gtest/gtest.h>

class QWidget;

namespace corvane::test {

// The one QApplication of a widget test program, made on first use (offscreen unless the
// environment names another platform, as the screenshot script does with xcb under Xvfb).
void ensureWidgetApplication();

// Makes the application before the first test of a program:
//   const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);
class WidgetTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ensureWidgetApplication(); }
};

// Runs Qt's pending events (posted events, zero timers, deferred deletes) for about `ms`.
void processEventsFor(int ms);

// Writes a picture of `widget` as <name>.png into the folder that CORVANE_SCREENSHOT_DIR
// names; does nothing when it is unset. The widget is shown, resized to `width` x `height`
// when both are above 0, and laid out first. Returns the file written, or "".
std::string saveScreenshot(QWidget& widget, const std::string& name, int width = 0, int height = 0);

}  // namespace corvane::test
