// A scrolling page's sliders, spin boxes and combo boxes take the wheel only with the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include "app/shell/views/page_wheel.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

// One notch down, as the window hands it to the widget under the cursor.
void wheelDown(QWidget* target) {
  const QPointF at = QRectF(target->rect()).center();
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
  QApplication::sendEvent(target, &event);
}

struct Control {
  const char* kind;
  QWidget* widget;
  std::function<int()> value;
};

TEST(PageWheel, AControlWithoutTheFocusLeavesTheWheelToThePage) {
  test::ensureWidgetApplication();
  QWidget window;
  window.resize(400, 300);
  auto* page = new QScrollArea(&window);
  page->setGeometry(0, 0, 400, 300);
  page->setWidgetResizable(true);
  scrollPageOverUnfocusedControls(page);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* slider = new QSlider(Qt::Horizontal, content);
  slider->setRange(0, 100);
  slider->setValue(50);
  auto* spin = new QSpinBox(content);
  spin->setRange(0, 100);
  spin->setValue(50);
  auto* combo = new QComboBox(content);
  combo->addItems({"one", "two", "three"});
  combo->setCurrentIndex(1);
  auto* list = new QListWidget(content);
  for (int i = 0; i < 100; ++i) list->addItem(QString::number(i));
  list->setFixedHeight(80);
  for (QWidget* w : {static_cast<QWidget*>(slider), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo),
                     static_cast<QWidget*>(list)})
    column->addWidget(w);
  column->addSpacing(2000);
  page->setWidget(content);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // A row built after the page was shown (a rebuilt section) is covered too.
  auto* late = new QSlider(Qt::Horizontal);
  late->setRange(0, 100);
  late->setValue(50);
  column->insertWidget(0, late);
  test::processEventsFor(5);

  const std::vector<Control> controls = {
      {"slider", slider, [slider] { return slider->value(); }},
      {"spin box", spin, [spin] { return spin->value(); }},
      {"combo box", combo, [combo] { return combo->currentIndex(); }},
      {"slider added later", late, [late] { return late->value(); }},
  };
  QScrollBar* bar = page->verticalScrollBar();
  for (const Control& c : controls) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.widget->focusPolicy(), Qt::StrongFocus);  // the wheel alone gives no focus
    window.setFocus();
    bar->setValue(0);
    const int before = c.value();
    wheelDown(c.widget);
    EXPECT_EQ(c.value(), before);
    EXPECT_GT(bar->value(), 0);

    bar->setValue(0);
    c.widget->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.widget->hasFocus());
    wheelDown(c.widget);
    EXPECT_NE(c.value(), before);
    EXPECT_EQ(bar->value(), 0);
  }

  // A list inside the page still scrolls its own rows.
  window.setFocus();
  bar->setValue(0);
  wheelDown(list->viewport());
  EXPECT_GT(list->verticalScrollBar()->value(), 0);
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace corvane
