// The stop, pause and stop-and-play editor's target rows and its reach on a small window:
// the check box stays clear of the row's number, the second line names the kind in the
// language shown, the rows work from the keyboard, and on 1024 x 600 the content scrolls
// while Cancel and Save stay inside the window.
// The StopEditorScreenshots case renders it in English, German and Japanese over a
// 1280 x 720 and a 1024 x 600 window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/editors/views/playback_command_editor_dialog.h"
#include "app/editors/views/target_row_delegate.h"
#include "app/texts/language_sources.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

void useLanguage(const std::string& code) {
  setLanguageSources({[code] { return std::optional<std::string>(code); },
                      [code] { return std::vector<std::string>{code}; }});
}

SimpleCue cell(std::string id, CueType type, std::string title) {
  SimpleCue::Fields f;
  f.id = std::move(id);
  f.type = type;
  f.title = std::move(title);
  return SimpleCue(std::move(f));
}

SimpleCue stopCue(bool all) {
  SimpleCue::Fields f;
  f.id = "stop_1";
  f.type = CueType::stop;
  f.title = "Stop";
  f.targetAll = all;
  if (!all) f.targetIds = {"a2"};
  f.fadeOut = 1.5;
  return SimpleCue(std::move(f));
}

class PlaybackEditorView : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureWidgetApplication();
    useLanguage("en");
  }
  void TearDown() override {
    if (dialog) dialog->pressCancel();
    test::processEventsFor(5);
    resetLanguageSources();
  }
  PlaybackCommandEditorDialog* open(QWidget* parent, bool all = false) {
    dialog = PlaybackCommandEditorDialog::show(parent, playlist, {}, stopCue(all), [this](std::optional<SimpleCue> r) {
      completed = true;
      result = std::move(r);
    });
    test::processEventsFor(10);
    return dialog;
  }
  QListWidget* list() { return dialog->findChild<QListWidget*>("targetList"); }

  std::vector<SimpleCue> playlist{cell("a1", CueType::audio, "Ouvertüre"), cell("a2", CueType::audio, "Regen"),
                                  cell("s1", CueType::servo, "Vorhang"), cell("p1", CueType::pluma, "Nebelmaschine"),
                                  cell("l1", CueType::light, "Bühnenlicht"), cell("a3", CueType::audio, "Glocken")};
  QPointer<PlaybackCommandEditorDialog> dialog;
  bool completed = false;
  std::optional<SimpleCue> result;
};

TEST_F(PlaybackEditorView, TheCheckBoxStaysClearOfTheNumberAndTheKindIsNamedInTheLanguageShown) {
  useLanguage("de");
  open(nullptr);
  dialog->resize(560, 900);
  dialog->show();
  test::processEventsFor(20);
  QListWidget* rows = list();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->count(), 6);
  EXPECT_EQ(rows->item(0)->text().toStdString(), "1. Ouvertüre");
  const std::vector<std::string> kinds{"Audio", "Audio", "Servo", "DC-Motor", "Licht", "Audio"};
  for (int i = 0; i < rows->count(); ++i) {
    EXPECT_EQ(rows->item(i)->data(TargetRowDelegate::kKindRole).toString().toStdString(), kinds[std::size_t(i)]) << i;
  }
  // The chosen row as drawn: its check box is filled in the kind's colour and its title is
  // white; every white pixel of the title lies right of the box.
  const QRect row = rows->visualItemRect(rows->item(1));
  const QImage image = rows->viewport()->grab(row).toImage();
  const QColor accent(0xE8, 0x5D, 0x4B);
  int boxRight = -1;
  int textLeft = image.width();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - accent.red()) < 12 && std::abs(c.green() - accent.green()) < 12 &&
          std::abs(c.blue() - accent.blue()) < 12) {
        boxRight = std::max(boxRight, x);
      }
      if (c.red() > 230 && c.green() > 230 && c.blue() > 230) textLeft = std::min(textLeft, x);
    }
  }
  ASSERT_GE(boxRight, 0) << "no check box in the kind's colour";
  ASSERT_LT(textLeft, image.width()) << "no white title";
  EXPECT_GT(textLeft, boxRight + 4) << "the check box covers the row's number";
  // Two lines fit in a row: the title over the kind.
  EXPECT_GE(row.height(), 2 * rows->fontMetrics().height());
}

TEST_F(PlaybackEditorView, RowsToggleFromTheKeyboardAndByAClickAndKeepTheirPlace) {
  open(nullptr);
  dialog->show();
  QListWidget* rows = list();
  ASSERT_NE(rows, nullptr);
  rows->setFocus();
  rows->setCurrentRow(0);
  QTest::keyClick(rows, Qt::Key_Space);
  test::processEventsFor(10);
  EXPECT_EQ(dialog->model().chosenIds(), (std::vector<std::string>{"a2", "a1"}));
  EXPECT_EQ(rows->currentRow(), 0) << "the rebuild lost the keyboard's row";
  QTest::keyClick(rows, Qt::Key_Down);
  QTest::keyClick(rows, Qt::Key_Space);
  test::processEventsFor(10);
  EXPECT_EQ(dialog->model().chosenIds(), (std::vector<std::string>{"a1"}));
  // A click anywhere on a row toggles it once, its title included.
  const QRect third = rows->visualItemRect(rows->item(2));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 20, third.center().y()));
  test::processEventsFor(10);
  EXPECT_EQ(dialog->model().chosenIds(), (std::vector<std::string>{"a1", "s1"}));
  QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 20, third.center().y()));
  test::processEventsFor(10);
  EXPECT_EQ(dialog->model().chosenIds(), (std::vector<std::string>{"a1", "s1"})) << "a double click is two toggles";
}

// On a 1024 x 600 window the dialog fits inside it, the content scrolls, and Tab from the
// list reaches Cancel and Save, which Space then presses.
TEST_F(PlaybackEditorView, OnASmallWindowTheButtonsStayReachableByMouseAndKeyboard) {
  QWidget host;
  host.resize(1024, 600);
  host.show();
  open(&host);
  EXPECT_LE(dialog->height(), 600 - 24);
  auto* save = dialog->findChild<QPushButton*>("saveButton");
  auto* cancel = dialog->findChild<QPushButton*>("cancelButton");
  ASSERT_TRUE(save && cancel);
  EXPECT_TRUE(dialog->rect().contains(save->geometry())) << "Save lies outside the dialog";
  EXPECT_TRUE(dialog->rect().contains(cancel->geometry()));
  auto* scroll = dialog->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Stop-and-play shows the most: its box, the loop switch and both fades.
  dialog->findChild<QPushButton*>("kindChipStopPlay")->click();
  test::processEventsFor(10);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the content does not scroll";

  list()->setFocus();
  QWidget* reached = nullptr;
  for (int i = 0; i < 30 && reached != save; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached = QApplication::focusWidget();
    if (reached == cancel) {
      EXPECT_TRUE(reached->isVisible());
    }
  }
  ASSERT_EQ(reached, save) << "Tab never reaches Save";
  QTest::keyClick(save, Qt::Key_Space);
  test::processEventsFor(10);
  ASSERT_TRUE(completed);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->type(), CueType::stopPlay);
  EXPECT_EQ(result->targetIds(), std::vector<std::string>{"a2"});
}

class StopEditorScreenshots : public PlaybackEditorView {};

TEST_F(StopEditorScreenshots, StopEditorSpecificCellsInThreeLanguagesAndTwoWindows) {
  playlist.push_back(cell("a4", CueType::audio, "雷鳴 — 第二幕の嵐（長いタイトルの確認用）"));
  for (const std::string language : {"en", "de", "ja"}) {
    useLanguage(language);
    for (QSize size : {QSize(1280, 720), QSize(1024, 600)}) {
      QWidget host;
      host.resize(size);
      host.show();
      open(&host);
      const std::string tag = language + "_" + std::to_string(size.width()) + "x" + std::to_string(size.height());
      test::saveScreenshot(*dialog, "editor_stop_specific_" + tag);
      EXPECT_LE(dialog->height(), size.height() - 24) << tag;
      if (size.height() == 600) {
        // Stop-and-play, the fullest form, scrolled to its end, the list to its last row.
        dialog->findChild<QPushButton*>("kindChipStopPlay")->click();
        test::processEventsFor(10);
        list()->scrollToBottom();
        auto* scroll = dialog->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::saveScreenshot(*dialog, "editor_stopplay_specific_" + tag + "_lower");
      }
      dialog->pressCancel();
      test::processEventsFor(10);
    }
  }
}

}  // namespace
}  // namespace corvane
