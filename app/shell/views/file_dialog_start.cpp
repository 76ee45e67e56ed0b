#include "app/shell/views/file_dialog_start.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "platform/api/preference_store.h"

namespace corvane {

namespace {

PreferenceStore& storeOr(PreferenceStore* prefs) {
  return prefs ? *prefs : PreferenceStore::instance();
}

QString userFolder(FileDialogKind kind) {
  return QStandardPaths::writableLocation(userFolderOf(kind) == UserFolder::documents
                                              ? QStandardPaths::DocumentsLocation
                                              : QStandardPaths::MusicLocation);
}

// Rows looked at when a folder has loaded: enough for what the dialog shows, cheap for a
// folder of thousands.
constexpr int kMeasuredRows = 400;

enum Column { sizeColumn = 1, typeColumn = 2, dateColumn = 3 };

// The texts a column can hold before any folder has loaded, in the language of the file
// model (the system's): the longest sizes and dates, the types of the files the filter asks
// for and of a folder.
QStringList sampleTexts(const QFileDialog& dialog, int column) {
  const QLocale system = QLocale::system();
  QStringList texts;
  switch (column) {
    case sizeColumn:
      for (qint64 bytes : {qint64(1023) * 1024 + 922, qint64(1023) * 1024 * 1024 + 943718, qint64(999)})
        texts << system.formattedDataSize(bytes);
      break;
    case typeColumn: {
      const QMimeDatabase mimes;
      texts << mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment();
      static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
      for (const QString& filter : dialog.nameFilters()) {
        for (auto match = pattern.globalMatch(filter); match.hasNext();) {
          texts << mimes.mimeTypeForFile(QStringLiteral("a.") + match.next().captured(1), QMimeDatabase::MatchExtension)
                       .comment();
        }
      }
      break;
    }
    case dateColumn:
      for (const QDate& day : {QDate(2026, 12, 28), QDate(2026, 9, 30)})
        texts << system.toString(QDateTime(day, QTime(23, 58)), QLocale::ShortFormat);
      break;
    default:
      break;
  }
  return texts;
}

// The places on the left ("Computer", the home folder) as wide as their names, within
// reason: the list of files keeps most of the width.
void fitPlaces(QFileDialog* dialog) {
  auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
  if (!places || !places->model() || !splitter || splitter->count() != 2) return;
  constexpr int kNarrowest = 120;
  constexpr int kWidest = 220;
  const QFontMetrics names(places->font());
  int wanted = kNarrowest;
  for (int row = 0; row < places->model()->rowCount(); ++row) {
    const QString name = places->model()->index(row, 0).data().toString();
    wanted = std::max(wanted, names.horizontalAdvance(name) + places->iconSize().width() + 32);
  }
  wanted = std::min(wanted, kWidest);
  QList<int> sizes = splitter->sizes();
  if (sizes.size() != 2 || sizes[0] >= wanted) return;
  const int total = sizes[0] + sizes[1];
  if (total <= 0) return;
  splitter->setSizes({wanted, std::max(0, total - wanted)});
}

// The size, type and date columns as wide as their widest text (of the samples and of the
// folder shown) and their header; the name column takes the rest of the width.
void fitColumns(QFileDialog* dialog) {
  auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree || !tree->model()) return;
  QAbstractItemModel* model = tree->model();
  QHeaderView* header = tree->header();
  if (header->count() <= dateColumn) return;
  const QFontMetrics cells(tree->font());
  const QFontMetrics heads(header->font());
  // The item's text margins and focus frame on each side, with room to spare for a style
  // sheet's padding; a header also holds its sort arrow.
  const int cellPad = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 16;
  const int headPad = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                      header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 16;
  const QModelIndex root = tree->rootIndex();
  const int rows = std::min(model->rowCount(root), kMeasuredRows);
  for (int column : {sizeColumn, typeColumn, dateColumn}) {
    int wanted = heads.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + headPad;
    for (const QString& text : sampleTexts(*dialog, column)) wanted = std::max(wanted, cells.horizontalAdvance(text) + cellPad);
    for (int row = 0; row < rows; ++row) {
      const QString text = model->index(row, column, root).data().toString();
      wanted = std::max(wanted, cells.horizontalAdvance(text) + cellPad);
    }
    if (header->sectionSize(column) < wanted) header->resizeSection(column, wanted);
  }
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  fitPlaces(dialog);
}

// Fits the columns once Qt's own dialog is built and shown (a platform dialog never shows
// one), and again as each folder finishes loading.
class ColumnFitter final : public QObject {
 public:
  explicit ColumnFitter(QFileDialog* dialog) : QObject(dialog), _dialog(dialog) { dialog->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _dialog && (event->type() == QEvent::Show || event->type() == QEvent::LanguageChange)) {
      fitColumns(_dialog);
      follow();
    }
    return false;
  }

 private:
  void follow() {
    auto* tree = _dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (_following || !tree || !tree->model()) return;
    _following = true;
    QPointer<QFileDialog> dialog(_dialog);
    auto refit = [dialog] {
      if (dialog) fitColumns(dialog);
    };
    // The model loads a folder in the background; rows arrive after the dialog shows.
    connect(tree->model(), &QAbstractItemModel::rowsInserted, this, refit, Qt::QueuedConnection);
    connect(tree->model(), &QAbstractItemModel::layoutChanged, this, refit, Qt::QueuedConnection);
  }

  QFileDialog* _dialog;
  bool _following = false;
};

}  // namespace

QString fileDialogFolder(FileDialogKind kind, PreferenceStore* prefs) {
  const std::string folder = fileDialogStartFolder(
      storeOr(prefs).getText(lastFolderKey(kind)), userFolder(kind).toStdString(), QDir::homePath().toStdString(),
      [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); });
  return QString::fromStdString(folder);
}

void rememberFileDialogChoice(FileDialogKind kind, const QString& chosenFile, PreferenceStore* prefs) {
  const QFileInfo file(chosenFile);
  if (chosenFile.isEmpty() || !file.isAbsolute()) return;
  const std::string folder = file.absolutePath().toStdString();
  PreferenceStore& store = storeOr(prefs);
  if (store.getText(lastFolderKey(kind)) == folder) return;
  store.setText(lastFolderKey(kind), folder);
}

void startFileDialogIn(QFileDialog* dialog, FileDialogKind kind, PreferenceStore* prefs) {
  dialog->setDirectory(fileDialogFolder(kind, prefs));
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [kind, prefs](const QStringList& files) {
    if (!files.isEmpty()) rememberFileDialogChoice(kind, files.front(), prefs);
  });
}

QSize fileDialogSizeFor(QSize window) {
  // Wide enough for the places, a long name and the three columns in any of the languages;
  // a little short of the window so that it reads as a dialog over it.
  constexpr int kWidest = 1000;
  constexpr int kTallest = 640;
  constexpr int kMargin = 40;
  return {std::max(1, std::min(kWidest, window.width() - kMargin)),
          std::max(1, std::min(kTallest, window.height() - kMargin))};
}

QFileDialog* newFileDialog(QWidget* parent, const FileDialogRequest& request) {
  auto* dialog = new QFileDialog(parent, request.title);
  dialog->setObjectName(request.objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (!request.platformDialog) dialog->setOption(QFileDialog::DontUseNativeDialog);
  if (!request.nameFilter.isEmpty()) dialog->setNameFilter(request.nameFilter);
  dialog->setFileMode(request.fileMode);
  dialog->setAcceptMode(request.acceptMode);
  if (request.kind) startFileDialogIn(dialog, *request.kind, request.prefs);
  QSize window;
  if (parent) {
    window = parent->window()->size();
  } else if (const QScreen* screen = dialog->screen()) {
    window = screen->availableSize();
  }
  if (window.isValid()) dialog->resize(fileDialogSizeFor(window));
  new ColumnFitter(dialog);
  return dialog;
}

}  // namespace corvane
