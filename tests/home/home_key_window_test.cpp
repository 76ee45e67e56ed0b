// Real key events through a Qt window (offscreen), reaching the home screen's router through
// the same tap the engine layer installs.
#include <gtest/gtest.h>

// Ours before Qt's: Qt's "slots" macro would clash with base/one_shot.h.
#include "app/home/home_input_router.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/home/home_fixture.h"

#include <QApplication>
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


// The application object exists before any widget member of a fixture.
struct AppReady {
  AppReady() { test::ensureWidgetApplication(); }
};

class KeyWindowTest : private AppReady, public HomeTest {
 public:
  void SetUp() override {
    HomeTest::SetUp();
    router = std::make_unique<HomeInputRouter>(loop, prefs, [] { return AppLocalizations::forLanguage(Language::en); });
    build([this](HomeDependencies& d) { d.learnMode = router.get(); });
    router->attach(*state);
    load({cueOf("a"), cueOf("b")});
    router->markStarted();

    auto* layout = new QVBoxLayout(&window);
    button = new QPushButton("Other", &window);
    field = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(field);
    tap = std::make_unique<QtKeyEventTap>(nullptr, [this](QEvent* e) {
      auto press = keyPressOf(*e, &window);
      return press && router->handleKeyDown(*press);
    });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    tap.reset();
    router->dispose();
    HomeTest::TearDown();
    router.reset();
  }

  MemoryPreferenceStore prefs;
  std::unique_ptr<HomeInputRouter> router;
  QWidget window;
  QPushButton* button = nullptr;
  QLineEdit* field = nullptr;
  std::unique_ptr<QtKeyEventTap> tap;
};

TEST_F(KeyWindowTest, ABoundKeyRunsFromAnyWidgetButNotFromATextField) {
  router->buttons().setConfig("key:103", {{"type", "go"}});
  button->setFocus();
  QTest::keyClick(button, Qt::Key_G);
  loop.runUntilIdle();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));

  field->setFocus();
  QTest::keyClick(field, Qt::Key_G);
  loop.runUntilIdle();
  EXPECT_EQ(dispatchedIds().size(), 1u);
  EXPECT_EQ(field->text(), "g");
}

TEST_F(KeyWindowTest, SpaceOnAFocusedButtonIsGoAndEscapeInAFieldIsPanic) {
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  loop.runUntilIdle();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));

  field->setFocus();
  QTest::keyClick(field, Qt::Key_Escape);
  loop.runUntilIdle();
  EXPECT_TRUE(logged("STOP", "⛔ PÂNICO ACIONADO — corte imediato de tudo"));
}

}  // namespace
}  // namespace corvane
