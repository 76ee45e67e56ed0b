#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/loop.h"
#include "platform/api/camera.h"

namespace corvane {

// The camera's picture, scaled to cover the widget, read for QR codes a few times a second.
// The camera opens on the first start() and stays open for the widget's life; stop() only
// stops its frames. Loop thread only.
class CameraQrScanner final : public QWidget {
 public:
  CameraQrScanner(Loop& loop, std::shared_ptr<CameraPlugin> plugin, QWidget* parent = nullptr);
  ~CameraQrScanner() override;

  // The codes of one frame that held at least one code.
  std::function<void(const std::vector<std::optional<std::string>>& codes)> onCodes;

  // The camera could not be opened (none, busy, refused).
  std::function<void()> onFailed;

  void start();
  void stop();
  bool streaming() const { return _streaming; }
  bool failed() const { return _failed; }

  static constexpr Millis kScanEveryMs = 250;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Task<void> run();
  void frame(const CameraImage& image);

  Loop& _loop;
  std::shared_ptr<CameraPlugin> _plugin;
  std::unique_ptr<CameraController> _controller;
  bool _wanted = false;
  bool _busy = false;
  bool _streaming = false;
  bool _failed = false;
  QImage _frame;
  Millis _lastScan = -kScanEveryMs;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
