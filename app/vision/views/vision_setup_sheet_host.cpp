// The vision setup sheet's host over the window, and how the sheet is opened.
#include "app/vision/views/vision_setup_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/shell/views/material_icon.h"
#include "app/vision/pose_action.h"
#include "app/vision/views/vision_camera_panel.h"
#include "app/vision/views/vision_line_panel.h"
#include "app/vision/views/vision_sheet_widgets.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_service.h"
#include "base/async.h"

namespace corvane {

using namespace vision_views;

namespace {

// Dims the window, holds the sheet at its bottom (at most 95 % of the height) and closes it
// on a click outside it or on Escape.
class VisionSetupSheetHost : public QWidget {
 public:
  VisionSetupSheetHost(QWidget* window, std::shared_ptr<VisionSetupSheetState> state, const VisionSetupSheetDeps& deps,
                       std::function<void()> closed)
      : QWidget(window), _state(std::move(state)), _closed(std::move(closed)) {
    setObjectName("visionSetupSheetHost");
    setFocusPolicy(Qt::StrongFocus);
    // The sheet must exist before the host is given a size and shown, because resizeEvent uses
    // _sheet without a null check.
    _sheet = new VisionSetupSheet(_state, deps, this);
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    setFocus();
  }
  // Covers a host destroyed without closeSheet, such as along with its window. Child widgets are
  // deleted later, by the QWidget base destructor, so finish can still use _sheet here.
  ~VisionSetupSheetHost() override { finish(); }

  void closeSheet() {
    // Deletion is deferred because this runs inside the host's own mouse and key handlers, which
    // go on using the object after the call.
    finish();
    hide();
    deleteLater();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 140));
  }
  void resizeEvent(QResizeEvent*) override {
    // In a 1280 by 1000 window the sheet is 950 high and 960 wide, placed at x 160 and y 50;
    // windows narrower than 960 give it their full width.
    const int h = static_cast<int>(height() * 0.95);
    const int w = std::min(width(), 960);
    _sheet->setGeometry((width() - w) / 2, height() - h, w, h);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A press that the sheet's widgets leave unhandled propagates up to the host, so the position
    // decides whether it closes.
    if (!_sheet->geometry().contains(event->position().toPoint())) closeSheet();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
      closeSheet();
      // Escape is also the show's panic key: the window still gets it.
      event->ignore();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The host is not in a layout, so it follows the window's size by watching its resize events.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
  }

 private:
  void finish() {
    if (_finished) return;
    // Set before the calls below, so that a closed callback that deletes the host, or the later
    // destructor, does not run them twice.
    _finished = true;
    _state->close();
    if (auto* page = _sheet ? _sheet->fullscreenPage() : nullptr) page->deleteLater();
    if (_closed) _closed();
  }

  std::shared_ptr<VisionSetupSheetState> _state;
  std::function<void()> _closed;
  VisionSetupSheet* _sheet = nullptr;
  bool _finished = false;
};

}  // namespace

namespace {
// A free coroutine owning its arguments: the page may outlive the lambda that started it.
Task<void> openRecorderOver(std::shared_ptr<QPointer<QWidget>> hostRef,
                            std::function<Task<void>(QWidget*, VisionRecorderRequest)> opener,
                            VisionRecorderRequest request) {
  QWidget* host = hostRef->data();
  if (!host) co_return;
  Task<void> page = opener(host, std::move(request));
  co_await std::move(page);
}
}  // namespace

QWidget* openVisionSetupSheet(QWidget* parent, VisionSetupSheetDeps deps, std::function<void()> closed) {
  QWidget* window = parent ? parent->window() : nullptr;
  if (!window) return nullptr;
  // The state needs its recorder hook before the host exists, and the host needs the state. This
  // shared slot breaks the circle: it is filled once the host is built and reads null after the
  // host is destroyed.
  auto hostRef = std::make_shared<QPointer<QWidget>>();
  if (deps.openRecorder) {
    auto opener = deps.openRecorder;
    deps.state.openRecorder = [hostRef, opener](VisionRecorderRequest request) {
      return openRecorderOver(hostRef, opener, std::move(request));
    };
  }
  auto state = VisionSetupSheetState::create(deps.state);
  auto* host = new VisionSetupSheetHost(window, state, deps, std::move(closed));
  *hostRef = host;
  // Opened last, so a recorder request made from here on finds the host in hostRef.
  state->open();
  return host;
}

}  // namespace corvane
