/*
 * Takes a camera controller through opening, streaming, pausing, recording and release, with the
 * calls guarded by the shared _state, _controller and _isStreaming. initialize chooses a camera
 * and openController creates its controller and starts the stream, whose images onFrame passes to
 * the broadcast stream. Release goes through disposeController, which stops the stream first. The
 * methods are coroutines, so other work on the loop can run at each co_await and see the members
 * as they stand at that point.
 */
#include "app/vision/camera_service.h"

#include <stdexcept>

#include "app/foundation/debug_print.h"
#include "app/foundation/stack_trace.h"

namespace corvane {

std::string toString(CameraServiceState state) {
  switch (state) {
    case CameraServiceState::uninitialized: return "CameraServiceState.uninitialized";
    case CameraServiceState::initializing: return "CameraServiceState.initializing";
    case CameraServiceState::ready: return "CameraServiceState.ready";
    case CameraServiceState::paused: return "CameraServiceState.paused";
    case CameraServiceState::error: return "CameraServiceState.error";
    case CameraServiceState::disposed: return "CameraServiceState.disposed";
  }
  // Reached only by a value outside the enumerators above.
  return "CameraServiceState.uninitialized";
}

CapabilityGateService& CapabilityGateService::instance() {
  static CapabilityGateService gate;
  return gate;
}

namespace {
// A function-local static is built on first use, so the provider can be set whatever the order in
// which static objects are initialised.
CameraService::PlatformProvider& processProvider() {
  static CameraService::PlatformProvider provider;
  return provider;
}
}  // namespace

void CameraService::setPlatformProvider(PlatformProvider provider) { processProvider() = std::move(provider); }

CameraService& CameraService::instance() {
  // Looks the provider up at each use instead of copying it, so one set after this instance was
  // created still takes effect. With none set the result is null, which initialize reports as
  // having no camera.
  static CameraService service([]() -> std::shared_ptr<CameraPlugin> {
    auto& provider = processProvider();
    return provider ? provider() : nullptr;
  });
  return service;
}

CameraService::CameraService(PlatformProvider platform) : _platform(std::move(platform)) {
  debugPrint("📷 [CameraService] Instância criada");
}

// A ready camera answers true and keeps its old preset, whatever is passed here. A call made while
// another initialisation runs gets false at once and does not wait for that one's outcome. Other
// failures derived from std::exception end in the error state and false, not in a throw.
Task<bool> CameraService::initialize(ResolutionPreset preset) {
  if (_state == CameraServiceState::ready) {
    debugPrint("📷 [CameraService] Já inicializado");
    co_return true;
  }
  if (_state == CameraServiceState::initializing) {
    debugPrint("📷 [CameraService] Inicialização em andamento...");
    co_return false;
  }
  // Set before the first co_await, so that a second call arriving during the wait is turned away
  // by the check above.
  _state = CameraServiceState::initializing;
  _preset = preset;
  _errorMessage.reset();
  notify();
  debugPrint("📷 [CameraService] Inicializando...");
  // C++ forbids co_await inside a catch handler, so the handler only keeps the text and the
  // release is awaited after the block.
  std::string failure;
  try {
    // A controller still held from a pause or an error is released before a new one opens:
    // the platform gives a camera to one controller at a time.
    Task<void> disposing = disposeController();
    co_await std::move(disposing);
    auto platform = _platform ? _platform() : nullptr;
    _cameras.clear();
    if (platform && platform->available()) {
      Task<std::vector<CameraDescription>> listing = platform->availableCameras();
      _cameras = co_await std::move(listing);
    }
    if (_cameras.empty()) throw std::runtime_error("Nenhuma câmera disponível no dispositivo");
    debugPrint("📷 [CameraService] " + std::to_string(_cameras.size()) + " câmera(s) encontrada(s)");
    // Takes the first front camera: for back, front, front the index is 1. If there is none, -1
    // survives the loop and camera 0 is used, which exists because an empty list has already
    // thrown.
    _currentIndex = -1;
    for (std::size_t i = 0; i < _cameras.size(); ++i) {
      if (_cameras[i].lensDirection == CameraLensDirection::front) {
        _currentIndex = static_cast<int>(i);
        break;
      }
    }
    if (_currentIndex < 0) {
      _currentIndex = 0;
      debugPrint("📷 [CameraService] Câmera preferida não encontrada, usando câmera 0");
    }
    Task<void> opening = openController();
    co_await std::move(opening);
    _state = CameraServiceState::ready;
    debugPrint("✅ [CameraService] Inicializado com sucesso");
    notify();
    co_return true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A controller that failed to open is not kept: the camera stays free for the next user.
  Task<void> releasing = disposeController();
  co_await std::move(releasing);
  _errorMessage = failure;
  _state = CameraServiceState::error;
  debugPrint("❌ [CameraService] Erro: " + failure);
  debugPrint("❌ [CameraService] Stack: " + captureStackTrace());
  notify();
  co_return false;
}

// Needs _currentIndex to lie within _cameras, otherwise at() throws. If a step after
// createController throws, the controller stays in _controller; initialize then disposes of it.
Task<void> CameraService::openController() {
  auto platform = _platform ? _platform() : nullptr;
  if (!platform) throw std::runtime_error("Nenhuma câmera disponível no dispositivo");
  const auto camera = _cameras.at(static_cast<std::size_t>(_currentIndex));
  _controller = platform->createController(camera, _preset, false);
  if (!_controller) throw std::runtime_error("camera controller unavailable");
  Task<void> init = _controller->initialize();
  co_await std::move(init);
  debugPrint("📷 [CameraService] Controller criado para " + camera.name);
  Task<void> streaming = startImageStream();
  co_await std::move(streaming);
}

Task<void> CameraService::startImageStream() {
  if (!_controller || _isStreaming) co_return;
  if (!_controller->supportsImageStream()) {
    debugPrint("📷 [CameraService] Image streaming não suportado nesta plataforma (apenas preview)");
    // Not a failure: the camera still becomes ready for preview, with _isStreaming false.
    co_return;
  }
  CameraController::FrameCallback callback = [this](const CameraImage& image) { onFrame(image); };
  Task<void> starting = _controller->startImageStream(std::move(callback));
  co_await std::move(starting);
  // Set only once the start has completed, so a start that throws leaves the flag false.
  _isStreaming = true;
}

// A failed stop is logged and not thrown, and the flag stays true, so a later call tries again.
Task<void> CameraService::stopImageStream() {
  if (!_controller || !_isStreaming) co_return;
  try {
    Task<void> stopping = _controller->stopImageStream();
    co_await std::move(stopping);
    _isStreaming = false;
    debugPrint("📷 [CameraService] Stream de frames parado");
  } catch (const std::exception& e) {
    debugPrint(std::string("❌ [CameraService] Erro ao parar stream: ") + e.what());
  }
}

void CameraService::onFrame(const CameraImage& image) {
  if (_frames.isClosed()) return;
  CameraFrame frame;
  frame.image = image;
  // The frame is tagged with the camera selected at this moment. If the index does not fit the
  // list, the camera field keeps its default and the frame still goes out.
  if (_currentIndex >= 0 && static_cast<std::size_t>(_currentIndex) < _cameras.size()) {
    frame.camera = _cameras[static_cast<std::size_t>(_currentIndex)];
  }
  _frames.add(frame);
}

// Only the stream stops; the controller stays open, so resume need not choose or open a camera
// again.
Task<void> CameraService::pause() {
  if (_state != CameraServiceState::ready) co_return;
  debugPrint("📷 [CameraService] App pausado - parando câmera");
  Task<void> stopping = stopImageStream();
  co_await std::move(stopping);
  _state = CameraServiceState::paused;
  notify();
}

Task<void> CameraService::resume() {
  if (_state != CameraServiceState::paused) co_return;
  debugPrint("📷 [CameraService] App resumido - reiniciando câmera");
  Task<void> starting = startImageStream();
  co_await std::move(starting);
  _state = CameraServiceState::ready;
  notify();
}

// Unlike handOverToEngines this also acts in the error and initializing states. The camera list
// and index are kept, but a new initialize is needed before the camera can be used here again.
Task<void> CameraService::releaseForExternalUse() {
  if (_state == CameraServiceState::disposed) co_return;
  debugPrint("📷 [CameraService] Liberando controller para uso externo...");
  Task<void> disposing = disposeController();
  co_await std::move(disposing);
  _state = CameraServiceState::uninitialized;
  notify();
}

Task<void> CameraService::handOverToEngines() {
  if (_state != CameraServiceState::ready && _state != CameraServiceState::paused) co_return;
  if (_isStreaming) {
    Task<void> stopping = stopImageStream();
    co_await std::move(stopping);
  }
  Task<void> releasing = releaseForExternalUse();
  co_await std::move(releasing);
}

// Leaves _state alone; setting it is up to the caller.
Task<void> CameraService::disposeController() {
  Task<void> stopping = stopImageStream();
  co_await std::move(stopping);
  if (!_controller) co_return;
  // Moved into a local before the wait, so that a call arriving meanwhile finds no controller,
  // while the local keeps it alive until dispose has finished.
  auto controller = std::move(_controller);
  // A stop that failed above leaves the flag set, and startImageStream would then refuse to start
  // the next controller's stream.
  _isStreaming = false;
  Task<void> disposing = controller->dispose();
  co_await std::move(disposing);
  debugPrint("📷 [CameraService] Controller descartado");
}

Task<void> CameraService::startVideoRecording() {
  // Without a controller nothing would be recorded, and a start that did not fail would
  // later be reported as a saved video.
  if (!_controller) throw std::runtime_error("Nenhuma câmera aberta para gravar");
  if (_controller->isRecordingVideo()) co_return;
  // The recording brings its own frame callback, so the plain stream ends first. Here, unlike in
  // stopImageStream, a failed stop throws and no recording starts.
  if (_isStreaming) {
    Task<void> stopping = _controller->stopImageStream();
    co_await std::move(stopping);
    _isStreaming = false;
  }
  CameraController::FrameCallback callback = [this](const CameraImage& image) { onFrame(image); };
  Task<void> recording = _controller->startVideoRecording(std::move(callback));
  co_await std::move(recording);
  // Frames keep reaching onFrame during the recording, so it counts as streaming.
  _isStreaming = true;
  notify();
}

Task<void> CameraService::stopVideoRecording() {
  // The controller may have been released or replaced since the start: then there is no
  // video to hand on, and the caller must not say that one was saved.
  if (!isRecordingVideo()) throw std::runtime_error("Nenhuma gravação em andamento");
  Task<std::string> stopping = _controller->stopVideoRecording();
  std::string path = co_await std::move(stopping);
  // Must be cleared before startImageStream below, which returns at once while the flag is set.
  _isStreaming = false;
  // A failed save is held back until the frames run again, and only then rethrown.
  std::exception_ptr failure;
  if (saveVideo) {
    try {
      Task<void> saving = saveVideo(path);
      co_await std::move(saving);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  Task<void> restarting = startImageStream();
  co_await std::move(restarting);
  if (failure) std::rethrow_exception(failure);
  notify();
}

// The name is taken by value, since a reference could dangle once the coroutine is suspended.
Task<void> CameraService::selectCamera(std::string name) {
  int index = -1;
  for (std::size_t i = 0; i < _cameras.size(); ++i) {
    if (_cameras[i].name == name) {
      index = static_cast<int>(i);
      break;
    }
  }
  // An unknown name, the camera already in use, or a service that is not ready changes nothing.
  if (index < 0 || index == _currentIndex || _state != CameraServiceState::ready) co_return;
  // Set before reopening, because openController reads the camera from this index.
  _currentIndex = index;
  Task<void> disposing = disposeController();
  co_await std::move(disposing);
  Task<void> opening = openController();
  co_await std::move(opening);
  notify();
}

}  // namespace corvane
