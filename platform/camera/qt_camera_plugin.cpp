/*
 * Opens webcams through Qt Multimedia and hands out their frames as packed RGBA images, with
 * optional recording to a file. availableCameras names the devices, createController finds one by
 * that name, and initialize then builds the capture chain and waits for the camera to run. From
 * there each frame goes from the video sink through deliver to _onFrame, the one callback shared
 * by the image stream and the recording. teardown undoes initialize and serves a failed start,
 * dispose and the destructor alike.
 */
#include "platform/camera/qt_camera_plugin.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <chrono>
#include <coroutine>
#include <cstdlib>
#include <stdexcept>

#include "base/loop.h"

namespace corvane {

namespace {

constexpr Millis kStartTimeoutMs = 5000;

CameraLensDirection directionOf(const QCameraDevice& device) {
  switch (device.position()) {
    case QCameraDevice::FrontFace: return CameraLensDirection::front;
    case QCameraDevice::BackFace: return CameraLensDirection::back;
    default: return CameraLensDirection::external;
  }
}

// Resumes a coroutine once, from whichever of a Qt signal or a timeout comes first.
struct OneShot {
  std::coroutine_handle<> handle;
  bool fired = false;
  void fire() {
    // Until the coroutine has suspended there is no handle, and a call is dropped without using up
    // the one shot; initialize checks the camera's own state to cover that case.
    if (fired || !handle) return;
    fired = true;
    handle.resume();
  }
};

class QtCameraController final : public CameraController {
 public:
  QtCameraController(Loop& loop, CameraDescription description, QCameraDevice device, ResolutionPreset preset)
      : _loop(loop), _description(std::move(description)), _device(std::move(device)), _preset(preset) {}
  ~QtCameraController() override { teardown(); }

  const CameraDescription& description() const override { return _description; }
  bool isInitialized() const override { return _camera && _camera->isActive(); }
  bool supportsImageStream() const override { return true; }
  bool isRecordingVideo() const override {
    return _recorder && _recorder->recorderState() == QMediaRecorder::RecordingState;
  }

  Task<void> initialize() override {
    _camera = std::make_unique<QCamera>(_device);
    chooseFormat();
    _session = std::make_unique<QMediaCaptureSession>();
    _sink = std::make_unique<QVideoSink>();
    _session->setCamera(_camera.get());
    _session->setVideoSink(_sink.get());
    QObject::connect(_sink.get(), &QVideoSink::videoFrameChanged, _sink.get(),
                     [this](const QVideoFrame& frame) { deliver(frame); });
    auto shot = std::make_shared<OneShot>();
    struct Wait {
      std::shared_ptr<OneShot> shot;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) { shot->handle = h; }
      void await_resume() const noexcept {}
    };
    // Context for the two start-up connections: resetting it removes both once the wait is over.
    auto guard = std::make_unique<QObject>();
    QObject::connect(_camera.get(), &QCamera::activeChanged, guard.get(), [shot](bool active) {
      if (active) shot->fire();
    });
    QObject::connect(_camera.get(), &QCamera::errorOccurred, guard.get(), [shot] { shot->fire(); });
    Timer timeout = _loop.after(kStartTimeoutMs, [shot] { shot->fire(); });
    _camera->start();
    // start() may already have made the camera active or failed, and then no further signal need
    // come; waiting would last until the timeout.
    if (!_camera->isActive() && _camera->error() == QCamera::NoError) {
      Wait waiting{shot};
      co_await waiting;
    }
    timeout.cancel();
    guard.reset();
    // A start, an error and the timeout all resume the same way, so the camera's state decides.
    // The reason is copied before teardown destroys the camera; a timeout without an error gives
    // the fixed text.
    if (!_camera->isActive()) {
      const std::string reason = _camera->error() != QCamera::NoError ? _camera->errorString().toStdString()
                                                                       : std::string("the camera did not start");
      teardown();
      throw std::runtime_error(reason);
    }
  }

  Task<void> dispose() override {
    teardown();
    co_return;
  }

  // The camera runs already, so a stream only means having a callback; stopping it clears the
  // callback and leaves the camera on.
  Task<void> startImageStream(FrameCallback onFrame) override {
    _onFrame = std::move(onFrame);
    co_return;
  }
  Task<void> stopImageStream() override {
    _onFrame = {};
    co_return;
  }

  Task<void> startVideoRecording(FrameCallback onFrame) override {
    if (!_session) throw std::runtime_error("camera not open");
    // Replaces the callback of a running image stream.
    _onFrame = std::move(onFrame);
    _recorder = std::make_unique<QMediaRecorder>();
    _session->setRecorder(_recorder.get());
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const QString path = QDir::temp().filePath(QStringLiteral("corvane_vision_%1.mp4").arg(stamp));
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    _recorder->record();
    if (_recorder->error() != QMediaRecorder::NoError) {
      const std::string reason = _recorder->errorString().toStdString();
      _session->setRecorder(nullptr);
      _recorder.reset();
      throw std::runtime_error(reason);
    }
    co_return;
  }

  Task<std::string> stopVideoRecording() override {
    if (!_recorder) throw std::runtime_error("not recording");
    _recorder->stop();
    _onFrame = {};
    QUrl where = _recorder->actualLocation();
    if (where.isEmpty()) where = _recorder->outputLocation();
    std::string path = where.toLocalFile().toStdString();
    _session->setRecorder(nullptr);
    _recorder.reset();
    co_return path;
  }

 private:
  // Picks by pixel count alone. For max, presetSize gives 0 and the score is the area, so the
  // largest wins; otherwise it is minus the distance to the target area. For high, 921600 pixels,
  // 1920x1080 scores -1152000 and 640x480 scores -614400, so the smaller of those two is chosen.
  // Without any reported format the camera keeps its default.
  void chooseFormat() {
    const auto [w, h] = QtCameraPlugin::presetSize(_preset);
    QCameraFormat best;
    long bestScore = -1;
    for (const auto& format : _device.videoFormats()) {
      const QSize size = format.resolution();
      long score = (w == 0) ? static_cast<long>(size.width()) * size.height()
                            : -std::labs(static_cast<long>(size.width()) * size.height() - static_cast<long>(w) * h);
      if (bestScore == -1 || score > bestScore || best.isNull()) {
        best = format;
        bestScore = score;
      }
    }
    if (!best.isNull()) _camera->setCameraFormat(best);
  }

  void deliver(const QVideoFrame& frame) {
    // Checked before the conversion, so no frame is converted while nobody listens.
    if (!_onFrame) return;
    QImage image = frame.toImage().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return;
    // A fresh buffer per frame, so a receiver may keep one while later frames arrive.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // Output rows are packed at 4 bytes a pixel, 2560 for a width of 640. Copying row by row drops
    // any padding QImage has at the end of a line.
    const int rowBytes = image.width() * 4;
    bytes->resize(static_cast<std::size_t>(rowBytes) * image.height());
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = image.constScanLine(y);
      std::copy(row, row + rowBytes, bytes->data() + static_cast<std::size_t>(y) * rowBytes);
    }
    CameraImage out;
    out.width = image.width();
    out.height = image.height();
    // Qt gives microseconds: 1500000 becomes 1500.
    out.timestampMs = frame.startTime() / 1000;
    out.rgba = std::move(bytes);
    _onFrame(out);
  }

  // The callback goes first so frames arriving during the stop are dropped. The session is
  // destroyed before the sink and camera it points to. Null checks let it run again after a
  // dispose.
  void teardown() {
    _onFrame = {};
    if (_recorder) _recorder->stop();
    if (_camera) _camera->stop();
    _recorder.reset();
    _session.reset();
    _sink.reset();
    _camera.reset();
  }

  Loop& _loop;
  CameraDescription _description;
  QCameraDevice _device;
  ResolutionPreset _preset;
  std::unique_ptr<QCamera> _camera;
  std::unique_ptr<QMediaCaptureSession> _session;
  std::unique_ptr<QVideoSink> _sink;
  std::unique_ptr<QMediaRecorder> _recorder;
  FrameCallback _onFrame;
};

}  // namespace

std::pair<int, int> QtCameraPlugin::presetSize(ResolutionPreset preset) {
  switch (preset) {
    case ResolutionPreset::low: return {320, 240};
    case ResolutionPreset::medium: return {720, 480};
    case ResolutionPreset::high: return {1280, 720};
    case ResolutionPreset::veryHigh: return {1920, 1080};
    case ResolutionPreset::ultraHigh: return {3840, 2160};
    // Zero width tells chooseFormat to take the largest format.
    case ResolutionPreset::max: return {0, 0};
  }
  return {720, 480};
}

Task<std::vector<CameraDescription>> QtCameraPlugin::availableCameras() {
  std::vector<CameraDescription> cameras;
  for (const auto& device : QMediaDevices::videoInputs()) {
    CameraDescription d;
    // Descriptions repeat between identical webcams; the device id does not.
    d.name = device.description().toStdString() + " (" + device.id().toStdString() + ")";
    d.lensDirection = directionOf(device);
    cameras.push_back(std::move(d));
  }
  co_return cameras;
}

std::unique_ptr<CameraController> QtCameraPlugin::createController(const CameraDescription& camera,
                                                                   ResolutionPreset preset, bool /*enableAudio*/) {
  // Recordings never carry sound: the controller has no audio input at all.
  for (const auto& device : QMediaDevices::videoInputs()) {
    // Must build the same text as availableCameras, or no name matches. A camera unplugged since
    // the listing is not found and gives null.
    const std::string name = device.description().toStdString() + " (" + device.id().toStdString() + ")";
    if (name == camera.name) return std::make_unique<QtCameraController>(_loop, camera, device, preset);
  }
  return nullptr;
}

}  // namespace corvane
