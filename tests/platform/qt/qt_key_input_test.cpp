/*
 * Checks how Qt key events turn into the logical key numbers and press records the application
 * works with. The table test compares single key codes with fixed numbers. The fixture tests send
 * synthetic keys to real widgets while a QtKeyEventTap passes events to a callback, which converts
 * them with keyPressOf, records the result and claims "g" for itself. The application object has
 * to exist before the fixture's widgets, and the window has to be active before keys are sent,
 * because the focus is part of what is recorded.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "platform/qt/qt_key_input.h"
#include "tests/support/widget_test_env.h"

// Font caches fontconfig keeps for the whole process are not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace corvane {
namespace {


TEST(QtKeyTable, GivesTheLogicalNumbersStoredMappingsUse) {
  struct Case {
    int qtKey;
    std::optional<std::uint64_t> logical;
  };
  // Letters map to their lower-case code: Qt::Key_A is 65, yet 97 is expected. Return and the
  // keypad's Enter share one number, and a modifier alone has none.
  for (const Case& c : std::vector<Case>{{Qt::Key_Escape, 4294967323ULL},
                                         {Qt::Key_Right, 4294968067ULL},
                                         {Qt::Key_Left, 4294968066ULL},
                                         {Qt::Key_Up, 4294968068ULL},
                                         {Qt::Key_Down, 4294968065ULL},
                                         {Qt::Key_PageDown, 4294968071ULL},
                                         {Qt::Key_PageUp, 4294968072ULL},
                                         {Qt::Key_Return, 4294967309ULL},
                                         {Qt::Key_Enter, 4294967309ULL},
                                         {Qt::Key_F1, 4294969345ULL},
                                         {Qt::Key_F12, 4294969356ULL},
                                         {Qt::Key_Space, 32},
                                         {Qt::Key_A, 97},
                                         {Qt::Key_Z, 122},
                                         {Qt::Key_1, 49},
                                         {Qt::Key_Period, 46},
                                         {Qt::Key_Agrave, 0xe0},
                                         {Qt::Key_Shift, std::nullopt},
                                         {Qt::Key_Control, std::nullopt},
                                         {Qt::Key_unknown, std::nullopt}}) {
    EXPECT_EQ(logicalKeyOfQtKey(c.qtKey), c.logical) << std::hex << c.qtKey;
  }
  EXPECT_EQ(kLogicalKeyEscape, 4294967323ULL);
  EXPECT_EQ(kLogicalKeyArrowRight, 4294968067ULL);
  EXPECT_EQ(kLogicalKeyArrowLeft, 4294968066ULL);
}

// The application object exists before any widget member of a fixture.
struct AppReady {
  // Base classes are built before members, so as a base of the fixture this runs ahead of
  // `window`; Qt aborts when a QWidget is made without a QApplication.
  AppReady() { test::ensureWidgetApplication(); }
};

// A main window with a button and a text field, and a tap that consumes "g".
class KeyTapTest : private AppReady, public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    button = new QPushButton("Go", &window);
    field = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(field);
    // Returning true keeps the event from its widget, false lets it through. Events that
    // keyPressOf does not turn into a press are neither recorded nor claimed. The press is stored
    // before the decision, so a swallowed "g" still counts.
    tap = std::make_unique<QtKeyEventTap>(nullptr, [this](QEvent* e) {
      auto press = keyPressOf(*e, &window);
      if (!press) return false;
      presses.push_back(*press);
      return press->logicalKey == 'g';
    });
    window.show();
    QApplication::setActiveWindow(&window);
    // setFocus takes effect only in an active window, so the tests cannot start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Members are destroyed in reverse order, which would end `presses` while the tap, whose
  // callback writes to it, was still alive.
  void TearDown() override { tap.reset(); }

  QWidget window;
  QPushButton* button = nullptr;
  QLineEdit* field = nullptr;
  std::unique_ptr<QtKeyEventTap> tap;
  std::vector<KeyPress> presses;
};

TEST_F(KeyTapTest, SeesEachPressOnceWhateverHasTheFocusAndTellsATextFieldApart) {
  button->setFocus();
  QTest::keyClick(button, Qt::Key_G);
  // keyClick sends a press and a release; a single record shows that the release is not counted.
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].logicalKey, 103u);
  EXPECT_FALSE(presses[0].textInputFocused);
  EXPECT_FALSE(presses[0].otherWindowOnTop);
  EXPECT_FALSE(presses[0].isRepeat);

  field->setFocus();
  QTest::keyClick(field, Qt::Key_G);
  QTest::keyClick(field, Qt::Key_H);
  ASSERT_EQ(presses.size(), 3u);
  EXPECT_TRUE(presses[1].textInputFocused);
  EXPECT_EQ(field->text(), "h") << "a consumed key never reaches the widget";

  QTest::keyPress(field, Qt::Key_Escape, Qt::NoModifier);
  ASSERT_EQ(presses.size(), 4u);
  EXPECT_EQ(presses[3].logicalKey, kLogicalKeyEscape);
}

TEST_F(KeyTapTest, ADialogInFrontIsReported) {
  QDialog dialog(&window);
  auto* rename = new QLineEdit(&dialog);
  dialog.setModal(true);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  rename->setFocus();
  // The callback still passes the main window to keyPressOf, so a key typed into the dialog's
  // field is reported with both flags set.
  QTest::keyClick(rename, Qt::Key_S);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_TRUE(presses[0].otherWindowOnTop);
  EXPECT_TRUE(presses[0].textInputFocused);
}

}  // namespace
}  // namespace corvane
