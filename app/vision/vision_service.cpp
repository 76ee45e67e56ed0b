/*
 * Runs body and hand pose detection and passes the results on through two streams of its own, so
 * listeners need not know which engine is behind them. Body detection takes its images from the
 * camera service: a frame goes through onCameraFrame to the body engine, and the engine's poses
 * come back into the body stream. Hand detection is started on its engine directly and gets no
 * frames from here. The state decides whether frames are passed on, and since engines can be
 * replaced during a co_await, the steps after one must not assume the same adapter is still held.
 */
#include "app/vision/vision_service.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/foundation/debug_print.h"
#include "app/foundation/stack_trace.h"

namespace corvane {

std::string toString(VisionServiceState state) {
  switch (state) {
    case VisionServiceState::uninitialized: return "VisionServiceState.uninitialized";
    case VisionServiceState::initializing: return "VisionServiceState.initializing";
    case VisionServiceState::ready: return "VisionServiceState.ready";
    case VisionServiceState::paused: return "VisionServiceState.paused";
    case VisionServiceState::error: return "VisionServiceState.error";
  }
  return "VisionServiceState.uninitialized";
}

namespace {
std::shared_ptr<VisionEngineFactory>& processEngines() {
  static std::shared_ptr<VisionEngineFactory> engines;
  return engines;
}
}  // namespace

// Has to run before the first call of instance(), which reads the factory once, while building the
// service, and falls back to the absent engines when none is set.
void VisionService::setProcessEngines(std::shared_ptr<VisionEngineFactory> engines) {
  processEngines() = std::move(engines);
}

VisionService& VisionService::instance() {
  static VisionService service(CameraService::instance(),
                               processEngines() ? processEngines() : std::make_shared<AbsentVisionEngines>());
  return service;
}

VisionService::VisionService(CameraService& camera, std::shared_ptr<VisionEngineFactory> engines,
                             CapabilityGateService& gate)
    : _camera(camera), _engines(std::move(engines)), _gate(gate) {
  if (!_engines) _engines = std::make_shared<AbsentVisionEngines>();
  // The hook holds this service by pointer, so the camera must not call it after the service is
  // gone.
  _camera.saveVideo = [this](std::string path) { return saveVideo(std::move(path)); };
  debugPrint("👁️ [VisionService] Instância criada");
}

// Reports whether body detection is running. When ready it only renews the camera subscription; a
// call during another start gets false at once instead of waiting for that start. From the
// remaining states the camera is opened first and then a new body engine is made.
Task<bool> VisionService::initialize() {
  const auto preset = _gate.cameraPreset();
  if (_state == VisionServiceState::ready) {
    debugPrint("👁️ [VisionService] Já inicializado - refrescando subscription de câmera");
    subscribeToCamera();
    co_return true;
  }
  if (_state == VisionServiceState::initializing) {
    debugPrint("👁️ [VisionService] Inicialização em andamento...");
    co_return false;
  }
  _state = VisionServiceState::initializing;
  _errorMessage.reset();
  notify();
  debugPrint("👁️ [VisionService] Inicializando...");
  // Held outside the try block because a catch handler may not contain co_await, and the cleanup
  // below has to await the camera's release.
  std::string failure;
  try {
    Task<bool> opening = _camera.initialize(preset);
    const bool cameraReady = co_await std::move(opening);
    if (!cameraReady) {
      throw std::runtime_error("Falha ao inicializar câmera: " + _camera.errorMessage().value_or(""));
    }
    _bodyAdapter = _engines->makeBodyEngine();
    Task<bool> starting = _bodyAdapter->initialize();
    const bool bodyReady = co_await std::move(starting);
    if (!bodyReady) throw std::runtime_error("Falha ao inicializar Google ML Kit");
    // A borrowed pointer: _bodyAdapter owns the engine, so this one has to be reset whenever the
    // engine is given up.
    _activeBodyAdapter = _bodyAdapter.get();
    subscribeToCamera();
    subscribeToBodyEngine();
    _state = VisionServiceState::ready;
    debugPrint("✅ [VisionService] Inicializado com Google ML Kit");
    notify();
    co_return true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A camera opened for an engine that then failed is not held on to.
  if (_camera.state() == CameraServiceState::ready || _camera.state() == CameraServiceState::paused) {
    Task<void> releasing = _camera.releaseForExternalUse();
    co_await std::move(releasing);
  }
  _errorMessage = failure;
  _state = VisionServiceState::error;
  debugPrint("❌ [VisionService] Erro: " + failure);
  debugPrint("❌ [VisionService] Stack: " + captureStackTrace());
  notify();
  co_return false;
}

void VisionService::subscribeToCamera() {
  _cameraSubscription = _camera.frames().listen([this](const CameraFrame& frame) { onCameraFrame(frame); });
  debugPrint("👁️ [VisionService] Subscrito ao stream de câmera");
}

void VisionService::subscribeToBodyEngine() {
  _bodySubscription.cancel();
  if (_activeBodyAdapter) {
    _bodySubscription = _activeBodyAdapter->poses().listen([this](const CorvanePose& pose) { _bodyPoses.add(pose); });
  }
  debugPrint("👁️ [VisionService] Subscrito ao stream de Google ML Kit");
}

void VisionService::onCameraFrame(const CameraFrame& frame) {
  // Frames that arrive before the start is complete or while paused are dropped, not queued.
  if (_activeBodyAdapter && _state == VisionServiceState::ready) _activeBodyAdapter->processFrame(frame);
}

Task<bool> VisionService::startHandDetection(bool highAccuracy) {
  const bool madeHere = !_handAdapter;
  if (madeHere) _handAdapter = _engines->makeHandEngine();
  // Remembered only to compare identities after the wait; it may be used again only once
  // _handAdapter is known to hold the same engine.
  HandLandmarkEngine* adapter = _handAdapter.get();
  Task<bool> starting = adapter->startDetection(highAccuracy);
  const bool started = co_await std::move(starting);
  // Combined mode or a stop may have replaced the adapter while it started.
  const bool stillOurs = _handAdapter.get() == adapter;
  if (!started) {
    debugPrint("🤚 [VisionService] Hand detection não disponível nesta plataforma");
    // A start of its own that failed leaves no adapter behind, so the hand source's camera
    // calls answer as before any start.
    if (madeHere && stillOurs) {
      _handAdapter->dispose();
      _handAdapter.reset();
    }
    co_return false;
  }
  // The engine did start, but it is no longer the one held here, so its pointer must not be
  // touched and the caller is told that nothing started.
  if (!stillOurs) co_return false;
  _handSubscription = adapter->handPoses().listen([this](const CorvaneHandPose& pose) { _handPoses.add(pose); });
  notify();
  co_return true;
}

Task<bool> VisionService::startCombinedMode() {
  if (_handAdapter) {
    _handSubscription.cancel();
    _handAdapter->dispose();
    _handAdapter.reset();
  }
  // Made before startHandDetection, which therefore does not count the adapter as its own and
  // keeps it even when the start fails.
  _handAdapter = _engines->makeHandEngine();
  Task<bool> handStart = startHandDetection(false);
  const bool hand = co_await std::move(handStart);
  if (_bodyAdapter) {
    // Rounding gives 4, which the clamp brings down to 3, the upper limit.
    const int complexity = std::clamp(static_cast<int>(std::lround(3.6363636363636362)), 1, 3);
    _bodyAdapter->setModelComplexity(complexity);
  }
  // Body detection is started even when the hand start failed; the result is true only when both
  // succeeded.
  Task<bool> bodyStart = initialize();
  const bool body = co_await std::move(bodyStart);
  debugPrint(std::string("👁️ [VisionService] startCombinedMode: hand=") + (hand ? "true" : "false") +
             " body=" + (body ? "true" : "false"));
  co_return hand ? body : false;
}

Task<void> VisionService::stopHandDetection() {
  _handSubscription.cancel();
  if (_handAdapter) {
    // Taken out of the member before waiting, so that a start still in progress finds its adapter
    // gone and a new start makes its own instead of reusing one that is stopping.
    auto adapter = std::move(_handAdapter);
    Task<void> stopping = adapter->stopDetection();
    co_await std::move(stopping);
    adapter->dispose();
  }
  debugPrint("🤚 [VisionService] Hand detection parado e adapter descartado");
  notify();
}

Task<void> VisionService::pause() {
  // Does nothing unless ready, so a second pause or one during a start has no effect, and resume
  // in turn acts only on a paused service.
  if (_state != VisionServiceState::ready) co_return;
  debugPrint("👁️ [VisionService] App pausado");
  Task<void> pausing = _camera.pause();
  co_await std::move(pausing);
  if (_activeBodyAdapter) _activeBodyAdapter->pause();
  _state = VisionServiceState::paused;
  notify();
}

Task<void> VisionService::resume() {
  if (_state != VisionServiceState::paused) co_return;
  debugPrint("👁️ [VisionService] App resumido");
  Task<void> resuming = _camera.resume();
  co_await std::move(resuming);
  if (_activeBodyAdapter) {
    Task<bool> again = _activeBodyAdapter->initialize();
    co_await std::move(again);
  }
  // Set last, so that frames are held back from the body engine until the camera and the engine
  // have both been through their restart.
  _state = VisionServiceState::ready;
  notify();
}

// Returns the service to its unstarted state while the two pose streams stay open, so existing
// listeners receive poses again after the next start. The camera itself is not released here.
Task<void> VisionService::disposeEngines() {
  debugPrint("👁️ [VisionService] Descartando (reset sem fechar streams)...");
  // Cut off first, so that no frame reaches the body engine while its disposal is awaited.
  _cameraSubscription.cancel();
  _bodySubscription.cancel();
  if (_bodyAdapter) {
    auto adapter = std::move(_bodyAdapter);
    Task<void> disposing = adapter->dispose();
    co_await std::move(disposing);
  }
  if (_handAdapter) {
    _handSubscription.cancel();
    _handAdapter->dispose();
    _handAdapter.reset();
  }
  _state = VisionServiceState::uninitialized;
  _activeBodyAdapter = nullptr;
}

Task<std::vector<CameraOption>> VisionService::getCameraOptions(bool forHand) {
  if (forHand) {
    // Without a hand engine there is nobody to ask, so the list is empty rather than an error.
    if (!_handAdapter) co_return std::vector<CameraOption>{};
    Task<std::vector<CameraOption>> asking = _handAdapter->getCameraOptions();
    auto options = co_await std::move(asking);
    co_return options;
  }
  std::vector<CameraOption> options;
  for (const auto& camera : _camera.cameras()) {
    const char* label = camera.lensDirection == CameraLensDirection::front  ? "Frontal"
                        : camera.lensDirection == CameraLensDirection::back ? "Traseira"
                                                                            : "Externa";
    options.push_back({camera.name, label});
  }
  co_return options;
}

Task<void> VisionService::selectCamera(std::string id, bool forHand) {
  if (forHand) {
    if (_handAdapter) {
      Task<void> selecting = _handAdapter->selectCamera(id);
      co_await std::move(selecting);
    }
  } else {
    Task<void> selecting = _camera.selectCamera(id);
    co_await std::move(selecting);
  }
  // Sent even when a hand camera was asked for and no hand engine exists, in which case nothing
  // was selected.
  notify();
}

Task<void> VisionService::startRecording(bool forHand) {
  if (forHand) {
    // Unlike the camera choice, recording without a hand engine is an error, so the caller cannot
    // take it for a running recording.
    if (!_handAdapter) throw std::runtime_error("Nenhuma detecção de mão para gravar");
    Task<void> starting = _handAdapter->startRecording();
    co_await std::move(starting);
    co_return;
  }
  Task<void> starting = _camera.startVideoRecording();
  co_await std::move(starting);
}

Task<void> VisionService::stopRecording(bool forHand) {
  if (forHand) {
    if (!_handAdapter) throw std::runtime_error("Nenhuma gravação em andamento");
    Task<void> stopping = _handAdapter->stopRecording();
    co_await std::move(stopping);
    co_return;
  }
  Task<void> stopping = _camera.stopVideoRecording();
  co_await std::move(stopping);
}

Task<void> VisionService::saveVideo(std::string path) {
  Task<void> saving = _engines->media().saveVideo(std::move(path));
  co_await std::move(saving);
}

}  // namespace corvane
