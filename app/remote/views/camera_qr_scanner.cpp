/*
 * Shows the live camera picture and looks for QR codes in it. start() and stop() record what is
 * wanted, and a single run() coroutine, guarded by _busy, drives the controller there and reads
 * _wanted again after each step. Images arrive in frame(), which keeps a copy for paintEvent and
 * passes some of them to the code scanner. The widget can be destroyed during an await, so run()
 * tests a weak pointer to _alive before it touches a member again.
 */
#include "app/remote/views/camera_qr_scanner.h"

#include <QPainter>

#include "app/remote/views/qr_code_image.h"
#include "base/async.h"

namespace corvane {

CameraQrScanner::CameraQrScanner(Loop& loop, std::shared_ptr<CameraPlugin> plugin, QWidget* parent)
    : QWidget(parent), _loop(loop), _plugin(std::move(plugin)) {
  setObjectName("pairingCamera");
  setMinimumHeight(240);
}

CameraQrScanner::~CameraQrScanner() {
  *_alive = false;
  if (!_controller) return;
  // The camera is released after the widget: the task owns it to the end.
  spawn([](std::unique_ptr<CameraController> controller) -> Task<void> {
    // The controller is a parameter and not a capture, so it lives in the coroutine's own frame
    // after the lambda object is gone.
    try {
      if (controller->isInitialized()) {
        Task<void> stopping = controller->stopImageStream();
        co_await std::move(stopping);
        Task<void> disposing = controller->dispose();
        co_await std::move(disposing);
      }
    } catch (...) {
      // A camera that fails to close is gone with its controller anyway.
    }
  }(std::move(_controller)));
}

void CameraQrScanner::start() {
  _wanted = true;
  // While run() is busy the flag alone is enough: its loop sees the new value on the next pass.
  // Nothing resets _failed, so start() has no effect after a failure.
  if (!_busy && !_streaming && !_failed) spawn(run());
}

void CameraQrScanner::stop() {
  _wanted = false;
  // A stop() during opening lets the stream start first; run() then loops once more and stops it.
  if (!_busy && _streaming) spawn(run());
}

// Brings the camera to what `_wanted` says, one step at a time, until it holds.
Task<void> CameraQrScanner::run() {
  std::weak_ptr<bool> alive = _alive;
  _busy = true;
  try {
    while (true) {
      if (_wanted && !_streaming) {
        if (!_controller) {
          Task<std::vector<CameraDescription>> listing = _plugin->availableCameras();
          std::vector<CameraDescription> cameras = co_await std::move(listing);
          if (!alive.lock()) co_return;
          if (cameras.empty()) throw std::runtime_error("no camera");
          // A back camera looks at the code; a laptop has only its front one.
          CameraDescription chosen = cameras.front();
          // Without a break the last back camera wins; with none, the first camera listed stays
          // chosen.
          for (const auto& camera : cameras)
            if (camera.lensDirection == CameraLensDirection::back) chosen = camera;
          _controller = _plugin->createController(chosen, ResolutionPreset::medium, false);
          Task<void> opening = _controller->initialize();
          co_await std::move(opening);
          if (!alive.lock()) co_return;
        }
        std::weak_ptr<bool> frames = _alive;
        Task<void> streaming = _controller->startImageStream([this, frames](const CameraImage& image) {
          if (frames.lock()) frame(image);
        });
        co_await std::move(streaming);
        if (!alive.lock()) co_return;
        _streaming = true;
      } else if (!_wanted && _streaming) {
        Task<void> stopping = _controller->stopImageStream();
        co_await std::move(stopping);
        if (!alive.lock()) co_return;
        _streaming = false;
      } else {
        break;
      }
    }
  } catch (...) {
    if (!alive.lock()) co_return;
    // Without a camera the paste field and the picture button remain.
    _failed = true;
    _streaming = false;
    _busy = false;
    // The flags are settled before the callback, and no member is touched after it.
    if (onFailed) onFailed();
    co_return;
  }
  _busy = false;
  update();
}

void CameraQrScanner::frame(const CameraImage& image) {
  if (!_streaming || !image.rgba || image.width <= 0 || image.height <= 0) return;
  // Four bytes per pixel: 640 x 480 needs 1,228,800 bytes. QImage would read past the end of a
  // shorter buffer.
  if (image.rgba->size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) return;
  // This QImage constructor only wraps the caller's buffer; copy() gives the widget pixels of its
  // own.
  _frame = QImage(image.rgba->data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888).copy();
  update();
  Millis now = _loop.now();
  // Every accepted frame is painted, but scans are at least kScanEveryMs apart.
  if (now - _lastScan < kScanEveryMs) return;
  _lastScan = now;
  QImage scanned = _frame.width() > 1280 ? _frame.scaledToWidth(1280, Qt::SmoothTransformation) : _frame;
  auto codes = scanQrCodes(scanned);
  if (!codes.empty() && onCodes) onCodes(codes);
}

void CameraQrScanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (_frame.isNull()) return;
  // Covers the widget and crops the overflow: 1280 x 720 in a 400 x 400 widget becomes 711 x 400,
  // drawn from x = -155.
  QSize scaled = _frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
  QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, _frame);
}

}  // namespace corvane
