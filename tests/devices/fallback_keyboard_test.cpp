#include "app/devices/fallback_keyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/devices/views/fallback_touch_keyboard.h"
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

}  // namespace
}  // namespace corvane
