// The application's file dialogs as Qt draws them over the root: in the interface language
// (Qt's own texts included), in the folder their kind starts in, with every column readable.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_theme.h"
#include "app/shell/locale_service.h"
#include "app/shell/views/corvane_app.h"
#include "app/shell/views/file_dialog_start.h"
#include "app/shell/views/qt_translations.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

TEST(QtTranslations, EveryLanguageOfTheCatalogueButEnglishHasQtsOwnTexts) {
  test::ensureWidgetApplication();
  for (const char* code : {"de", "es", "fr", "it", "ja", "pt", "zh"}) {
    SCOPED_TRACE(code);
    EXPECT_NE(loadQtBaseTranslation(code), nullptr)
        << qtBaseTranslationName(code).toStdString()
        << " missing: scripts/install-deps.sh installs qt6-translations-l10n";
  }
  // These two languages load a regional file, so the language code alone would not give the file's
  // name.
  EXPECT_EQ(qtBaseTranslationName("pt"), "qtbase_pt_BR");
  EXPECT_EQ(qtBaseTranslationName("zh"), "qtbase_zh_CN");
  // Null is the expected answer for English, whose texts are already in Qt's sources, and for a
  // code outside the list above.
  EXPECT_EQ(loadQtBaseTranslation("en"), nullptr);
  EXPECT_EQ(loadQtBaseTranslation("ko"), nullptr);
}

// Gives each test a throwaway home with known folders and files, then a root window to open
// dialogs over. A test calls openRoot first, since open uses app as the parent, and changes the
// language through locale between dialogs.
class FileDialogScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureWidgetApplication();
    AppTheme::resetForTesting();
    ASSERT_TRUE(home.isValid());
    // A user of their own: the user's folders come from this home.
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // On Linux, Qt looks up the names of the user folders in the configuration folder, so moving
    // HOME alone could still let the machine's own settings choose them.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QDir root(home.path());
    // mkpath creates the parents too, so Documents and Music exist before write puts files in
    // them.
    for (const char* folder : {"Documents/Old shows", "Music/Act 2", ".config"}) root.mkpath(folder);
    // 882,176 bytes are 861.5 KiB, a size whose text is long enough to be cut in a narrow column.
    write("Documents/Gala 2026 – full backup.zip", 882'176);
    write("Documents/notes.txt", 1'200);
    write("Music/Overture.wav", 882'176);
    write("Music/Storm at sea (long version).mp3", 12'884'902);
    write("Music/夜明けのテーマ.flac", 45'000'000);
    write("Music/Applause.ogg", 650'000);
  }
  void TearDown() override {
    // topLevelWidgets returns a list of its own, so deleting a dialog does not upset the loop. The
    // dialogs go before the root they were opened over.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QFileDialog*>(w)) delete w;
    }
    app.reset();
    qputenv("HOME", savedHome);
    // An unset variable reads back as empty, so it is unset again here rather than left defined
    // with no value.
    if (savedConfig.isEmpty()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    AppTheme::resetForTesting();
  }

  // Makes a file of the given size without writing any content, as the dialog shows only its name,
  // type, size and date. The folder must already exist.
  void write(const QString& name, qint64 bytes) {
    QFile file(home.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(bytes);
  }

  void openRoot(int width, int height) {
    CorvaneApp::Options options;
    options.localeService = &locale;
    // Fixed to English, so the first dialog does not depend on the language of the machine running
    // the test.
    options.platformLanguages = [] { return std::vector<std::string>{"en"}; };
    // Drops the callbacks it is given, so nothing handed over for the next frame runs during a
    // test.
    options.addNextFrameCallback = [](std::function<void()>) {};
    app = std::make_unique<CorvaneApp>(std::move(options));
    app->resize(width, height);
    app->show();
    test::processEventsFor(5);
  }

  // Opens a dialog over the root and waits (bounded) until its folder is listed.
  QFileDialog* open(const FileDialogRequest& request, int files) {
    QFileDialog* dialog = newFileDialog(app.get(), request);
    dialog->open();
    // The object names looked up here and in the helpers below belong to the dialog Qt draws
    // itself; a native one has no such children.
    auto* tree = dialog->findChild<QTreeView*>("treeView");
    EXPECT_NE(tree, nullptr);
    if (!tree) return dialog;
    // The folder is read in the background, so rows arrive after the dialog opens. The count
    // includes subfolders: the backup dialog waits for two, the Old shows folder and the zip, as
    // notes.txt does not match its filter.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) >= files; }, 10'000));
    test::processEventsFor(50);
    return dialog;
  }

  // Every cell of the listed folder shows its whole text: none is cut to "861…KiB".
  static void expectColumnsReadWhole(QFileDialog* dialog) {
    auto* tree = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    const QModelIndex root = tree->rootIndex();
    // The style keeps this margin free on both sides of the text, so it is taken off twice below:
    // with a metric of 2 the margin is 3, and a 100-pixel rectangle leaves 94 for the text.
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    for (int row = 0; row < tree->model()->rowCount(root); ++row) {
      for (int column = 0; column < 4; ++column) {
        const QModelIndex index = tree->model()->index(row, column, root);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = tree->visualRect(index);
        option.features = QStyleOptionViewItem::HasDisplay;
        // Only the name column has an icon, which takes its width from the text; leaving it out
        // would make that column seem roomier than it is.
        if (column == 0) option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
        option.text = index.data().toString();
        option.font = tree->font();
        option.fontMetrics = QFontMetrics(tree->font());
        const QRect text = tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
        EXPECT_LE(option.fontMetrics.horizontalAdvance(option.text), text.width() - 2 * margin)
            << "column " << column << ": " << option.text.toStdString();
      }
    }
    // Widening the columns must not push the dialog past the window it lies over, which is 1024 by
    // 600 in the smallest case.
    EXPECT_LE(dialog->width(), dialog->parentWidget()->window()->width());
    EXPECT_LE(dialog->height(), dialog->parentWidget()->window()->height());
  }

  static QString cancelText(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    return buttons && buttons->button(QDialogButtonBox::Cancel) ? buttons->button(QDialogButtonBox::Cancel)->text()
                                                                : QString();
  }
  static QString lookIn(QFileDialog* dialog) {
    auto* label = dialog->findChild<QLabel*>("lookInLabel");
    return label ? label->text() : QString();
  }

  QTemporaryDir home;
  QByteArray savedHome;
  QByteArray savedConfig;
  MemoryPreferenceStore prefs;
  // The store is fetched through the lambda when it is needed, and prefs is declared earlier, so
  // it outlives this service.
  LocaleService locale{[this]() -> PreferenceStore& { return prefs; }};
  // Declared last so that it is destroyed first, while the locale service it points to still
  // exists.
  std::unique_ptr<CorvaneApp> app;
};

// A show's backup is saved where documents go, in German, with Qt's own words German too.
TEST_F(FileDialogScreenshots, ABackupIsSavedInDocumentsInTheLanguageInForce) {
  openRoot(1280, 720);
  const FileDialogRequest backup{.title = "Gala 2026.zip",
                                 .nameFilter = "Zip (*.zip)",
                                 .objectName = "bundleSaveDialog",
                                 .fileMode = QFileDialog::AnyFile,
                                 .acceptMode = QFileDialog::AcceptSave,
                                 .kind = FileDialogKind::bundle,
                                 .prefs = &prefs};
  // The same request is opened in English first, so the German words below can only come from the
  // change of language.
  QFileDialog* english = open(backup, 2);
  EXPECT_EQ(english->directory().absolutePath().toStdString(), (home.path() + "/Documents").toStdString());
  EXPECT_EQ(lookIn(english), "Look in:");
  english->reject();
  test::processEventsFor(5);

  locale.setValue("de");
  test::processEventsFor(5);
  QFileDialog* dialog = open(backup, 2);
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), (home.path() + "/Documents").toStdString());
  EXPECT_EQ(lookIn(dialog), "Suchen in:");
  EXPECT_EQ(cancelText(dialog), "Abbrechen");
  expectColumnsReadWhole(dialog);
  test::saveScreenshot(*dialog, "file-dialog-backup-de");

  // No documents folder: the home folder.
  QDir(home.path() + "/Documents").removeRecursively();
  // Asks for the folder directly, without another dialog, now that Documents and its contents are
  // gone.
  EXPECT_EQ(fileDialogFolder(FileDialogKind::bundle, &prefs).toStdString(), home.path().toStdString());
}

// Sounds still come from the music folder; in Japanese, and on the small window.
TEST_F(FileDialogScreenshots, SoundsArePickedFromMusicWithEveryColumnWhole) {
  openRoot(1280, 720);
  locale.setValue("ja");
  test::processEventsFor(5);
  const FileDialogRequest audio{.title = "Audio",
                                .nameFilter = "Audio (*.wav *.mp3 *.flac *.ogg *.m4a *.aac *.opus)",
                                .objectName = "audioFileDialog",
                                .kind = FileDialogKind::audio,
                                .prefs = &prefs};
  QFileDialog* dialog = open(audio, 5);
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), (home.path() + "/Music").toStdString());
  // Only a difference from English is required here, so the test does not depend on Qt's exact
  // Japanese wording.
  EXPECT_NE(lookIn(dialog), "Look in:");
  EXPECT_NE(cancelText(dialog), "Cancel");
  expectColumnsReadWhole(dialog);
  test::saveScreenshot(*dialog, "file-dialog-audio-ja");
  dialog->reject();
  test::processEventsFor(5);

  // The small window is tried with German, after the first dialog is closed, so the new one is
  // laid out for the reduced size.
  app->resize(1024, 600);
  locale.setValue("de");
  test::processEventsFor(5);
  dialog = open(audio, 5);
  expectColumnsReadWhole(dialog);
  test::saveScreenshot(*dialog, "file-dialog-audio-de-1024");
}

}  // namespace
}  // namespace corvane
