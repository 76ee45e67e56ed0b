#include "app/devices/fallback_keyboard.h"

#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/devices/views/fallback_touch_keyboard.h"
#include "app/devices/views/soft_keyboard_service.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

KeyboardField at(std::u16string text, int start, int end) { return {std::move(text), start, end}; }

TEST(FallbackKeyboard, OneShotShiftAndItsExceptions) {
  FallbackKeyboard keyboard;
  KeyboardField field;
  field = keyboard.type(field, u'Q');
  field = keyboard.type(field, u'Q');
  EXPECT_EQ(field.text, u"Qq");  // the first letter upper case, then lower
  keyboard.toggleShift();
  keyboard.toggleShift();
  EXPECT_FALSE(keyboard.upperCase());  // shift twice: as it was
  keyboard.toggleShift();
  field = keyboard.type(field, u'1');
  EXPECT_TRUE(keyboard.upperCase());  // a digit leaves it on
  field = keyboard.type(field, u'Ç');
  EXPECT_FALSE(keyboard.upperCase());
  field = keyboard.type(field, u'É');
  EXPECT_EQ(field.text, u"Qq1Çé");
}

TEST(FallbackKeyboard, EditsTheSelectionOrTheEnd) {
  FallbackKeyboard keyboard;
  keyboard.toggleShift();
  EXPECT_EQ(keyboard.type(at(u"abc", 1, 2), u'X'), at(u"axc", 2, 2));
  EXPECT_EQ(keyboard.type(at(u"ab", -1, -1), u'X'), at(u"abx", 3, 3));
  EXPECT_EQ(keyboard.space(at(u"ab", 1, 1)), at(u"a b", 2, 2));
  EXPECT_EQ(keyboard.backspace(at(u"ab", 0, 0)), at(u"ab", 0, 0));
  EXPECT_EQ(keyboard.backspace(at(u"ab", 2, 2)), at(u"a", 1, 1));
  EXPECT_EQ(keyboard.backspace(at(u"abcd", 1, 3)), at(u"ad", 1, 1));
  EXPECT_EQ(keyboard.backspace(at(u"ab", -1, -1)), at(u"ab", -1, -1));
  // A selection past the text (a stale one) is kept inside it.
  EXPECT_EQ(keyboard.type(at(u"ab", 5, 9), u'X'), at(u"abx", 3, 3));
}

TEST(FallbackTouchKeyboard, KeysTypeIntoTheFieldAndKeepItFocused) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  auto* keyboard = new FallbackTouchKeyboard(field, &window);
  window.resize(800, 400);
  window.show();
  field->setFocus();

  const auto keys = keyboard->findChildren<QPushButton*>();
  EXPECT_EQ(keys.size(), 10 + 10 + 9 + 7 + 12 + 3);
  auto key = [&](const char* name) { return keyboard->findChild<QPushButton*>(QString::fromUtf8(name)); };
  ASSERT_TRUE(key("key_Q") && key("key_space") && key("key_backspace") && key("key_shift"));
  EXPECT_EQ(key("key_Q")->text(), "Q");
  EXPECT_EQ(key("key_space")->text(), QString::fromUtf8("Espaço"));
  EXPECT_GE(key("key_Q")->height(), FallbackTouchKeyboard::kKeyHeight);
  EXPECT_GT(key("key_space")->width(), key("key_shift")->width());

  key("key_O")->click();
  EXPECT_EQ(key("key_Q")->text(), "q");  // faces follow the shift
  key("key_I")->click();
  key("key_space")->click();
  key("key_Ú")->click();
  EXPECT_EQ(field->text(), QString::fromUtf8("Oi ú"));
  key("key_backspace")->click();
  EXPECT_EQ(field->text(), "Oi ");
  field->setSelection(0, 2);
  key("key_shift")->click();
  key("key_A")->click();
  EXPECT_EQ(field->text(), "A ");
  EXPECT_EQ(field->cursorPosition(), 1);
  EXPECT_EQ(window.focusWidget(), field);  // the keys never took the focus
}

// The keyboard under a naming field, as an operator sees it at 1280 x 720 and 1024 x 600.
TEST(FallbackKeyboardScreenshots, UnderANamingField) {
  for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1024, 600}}) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setText(QString::fromUtf8("Ato 2 — Canção"));
    layout->addWidget(field);
    layout->addStretch(1);
    layout->addWidget(new FallbackTouchKeyboard(field, &window));
    field->setFocus();
    test::saveScreenshot(window, "fallback-keyboard-" + std::to_string(width), width, height);
  }
}

// A window with two text fields, a read-only one and a button, active and shown.
struct KeyboardWindow {
  QWidget window;
  QLineEdit* name = new QLineEdit(&window);
  QLineEdit* notes = new QLineEdit(&window);
  QLineEdit* shown = new QLineEdit(&window);
  QPushButton* go = new QPushButton(QStringLiteral("GO"), &window);

  explicit KeyboardWindow(int width = 1280, int height = 720) {
    auto* layout = new QVBoxLayout(&window);
    name->setObjectName(QStringLiteral("name"));
    notes->setObjectName(QStringLiteral("notes"));
    shown->setReadOnly(true);
    go->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(notes), static_cast<QWidget*>(shown),
                       static_cast<QWidget*>(go)}) {
      layout->addWidget(w);
    }
    layout->addStretch(1);
    window.resize(width, height);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  // Offscreen windows always become active; under an X server without a window manager
  // (the screenshot runs) they may not, and focus then still moves within the window.
  bool active() { return QTest::qWaitForWindowActive(&window, 2000); }
  void focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
};

TEST(SoftKeyboardService, AsInstalledAtStartUpItShowsNothing) {
  KeyboardWindow w;
  ASSERT_TRUE(w.active());
  SoftKeyboardService* service = installFallbackKeyboard(&w.window);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(SoftKeyboardService::instance(), service);
  EXPECT_EQ(installFallbackKeyboard(&w.window), service);  // once per window
  w.focus(w.name);
  EXPECT_FALSE(service->isShown());  // no field attaches itself
  EXPECT_EQ(w.window.findChild<QWidget*>(QStringLiteral("fallbackTouchKeyboard")), nullptr);
  EXPECT_EQ(installFallbackKeyboard(nullptr), nullptr);
}

TEST(SoftKeyboardService, ShowsForTheFocusedFieldAndHidesInEveryOtherCase) {
  bool platformKeyboard = false;
  std::optional<KeyboardWindow> w(std::in_place);
  ASSERT_TRUE(w->active());
  SoftKeyboardService* service = installFallbackKeyboard(
      &w->window, {.attachFocusedFields = true, .platformKeyboardUp = [&] { return platformKeyboard; }});

  w->focus(w->name);
  ASSERT_TRUE(service->isShown());
  FallbackTouchKeyboard* keyboard = service->keyboard();
  EXPECT_EQ(keyboard->geometry().bottom(), w->window.height() - 1);  // at the bottom, full width
  EXPECT_EQ(keyboard->width(), w->window.width());
  const QPoint inside = keyboard->geometry().center();
  EXPECT_TRUE(keyboard->isAncestorOf(w->window.childAt(inside)) || w->window.childAt(inside) == keyboard);

  keyboard->findChild<QPushButton*>(QStringLiteral("key_O"))->click();
  keyboard->findChild<QPushButton*>(QStringLiteral("key_I"))->click();
  EXPECT_EQ(w->name->text(), "Oi");
  EXPECT_EQ(QApplication::focusWidget(), w->name);
  EXPECT_TRUE(service->isShown());

  w->focus(w->go);  // the focus left every text field
  EXPECT_FALSE(service->isShown());
  w->focus(w->shown);  // a read-only field takes no keyboard
  EXPECT_FALSE(service->isShown());
  EXPECT_EQ(service->attachedField(), w->name);

  w->focus(w->notes);  // another field: the keyboard types there now
  ASSERT_TRUE(service->isShown());
  service->keyboard()->findChild<QPushButton*>(QStringLiteral("key_1"))->click();
  EXPECT_EQ(w->notes->text(), "1");
  EXPECT_EQ(w->name->text(), "Oi");

  platformKeyboard = true;  // the platform's keyboard came up
  service->reevaluate();
  EXPECT_FALSE(service->isShown());
  platformKeyboard = false;
  service->reevaluate();
  ASSERT_TRUE(service->isShown());

  w->window.resize(1024, 600);
  QApplication::processEvents();
  EXPECT_EQ(service->keyboard()->geometry().bottom(), 599);
  EXPECT_EQ(service->keyboard()->width(), 1024);

  delete w->notes;  // the attached field goes away while its keyboard is up
  w->notes = nullptr;
  QApplication::processEvents();
  EXPECT_FALSE(service->isShown());
  EXPECT_EQ(service->attachedField(), nullptr);

  w.reset();  // the window takes the service with it
  EXPECT_EQ(SoftKeyboardService::instance(), nullptr);
}

// The keyboard laid over a form by the service, at 1280 x 720 and 1024 x 600.
TEST(DevicesScreenshots, SoftKeyboardOverAForm) {
  for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1024, 600}}) {
    KeyboardWindow w(width, height);
    w.name->setText(QString::fromUtf8("Ato 2 — Canção 歌"));
    SoftKeyboardService* service = installFallbackKeyboard(&w.window, {.attachFocusedFields = true,
                                                                       .platformKeyboardUp = [] { return false; }});
    w.focus(w.name);
    ASSERT_TRUE(service->isShown());
    test::saveScreenshot(w.window, "soft-keyboard-" + std::to_string(width), width, height);
  }
}

}  // namespace
}  // namespace corvane
