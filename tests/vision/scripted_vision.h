/*
 * Runs coroutine tasks on a manual loop and replaces the method channel, vision engines and
 * cameras with scripted ones, so vision code can be tested in virtual time without hardware. The
 * engine factory and the camera plugin hand out objects that keep a reference to their maker:
 * flags on the maker decide how a call ends, and calls are written to its journal. A test sets the
 * flags before the call and reads the journal after it. Samples enter through emitHand and
 * emitBody, frames through the plugin's stored callback. A maker must outlive the objects it made.
 */
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/vision_channel.h"
#include "app/vision/vision_engines.h"
#include "base/async.h"
#include "base/task.h"
#include "tests/support/manual_loop.h"
#include "platform/api/camera.h"

namespace corvane::testing {

// Drives a task on the manual loop until it ends; none when it did not finish.
template <class T>
std::optional<T> runTask(ManualLoop& loop, Task<T> task) {
  std::optional<T> value;
  // The lambda captures nothing and takes the task as a parameter, so the task lives in the
  // coroutine's own frame. The result leaves by reference to a local declared before the wrapper,
  // which is therefore destroyed after it.
  auto wrap = [](Task<T> t, std::optional<T>& out) -> Task<void> { out = co_await std::move(t); };
  Task<void> w = wrap(std::move(task), value);
  w.start();
  loop.runUntilIdle();
  return value;
}
// A task without a value needs a flag instead. The flag is set after the await, so it stays false
// both when the task is still waiting and when it threw.
inline bool runTask(ManualLoop& loop, Task<void> task) {
  bool done = false;
  auto wrap = [](Task<void> t, bool& out) -> Task<void> {
    co_await std::move(t);
    out = true;
  };
  Task<void> w = wrap(std::move(task), done);
  w.start();
  loop.runUntilIdle();
  return done;
}

// Runs a task and gives the text of what it threw, or none when it ended normally.
template <class T>
std::optional<std::string> failureOf(ManualLoop& loop, Task<T> task) {
  // Gives one of three results: the exception's text, none for a normal end, or "did not end" when
  // the loop went idle with the task still waiting. Without the separate flag, a stuck task would
  // look like a success.
  std::optional<std::string> failure;
  bool ended = false;
  auto wrap = [](Task<T> t, std::optional<std::string>& out, bool& done) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      out = e.what();
    }
    // Outside the try block, so it is reached after a caught exception as well as after a normal
    // end.
    done = true;
  };
  Task<void> w = wrap(std::move(task), failure, ended);
  w.start();
  loop.runUntilIdle();
  if (!ended) return std::string("did not end");
  return failure;
}

// A method channel for tests: answers each method from a table (a value, or an error to
// throw), "not implemented" for a method it has no answer for, and records every call as
// the method followed by its arguments in JSON.
class ScriptedMethodChannel final : public MethodChannel {
 public:
  // When the error is set it wins and the value is ignored.
  struct Answer {
    nlohmann::json value;
    std::exception_ptr error;
  };
  // Looked up by method name alone, whatever the arguments. An answer is not used up by a call,
  // and setting another for the same method replaces it.
  std::map<std::string, Answer> answers;
  std::vector<std::string> calls;

  void answer(const std::string& method, nlohmann::json value) { answers[method] = {std::move(value), nullptr}; }
  void fail(const std::string& method, std::string code, const std::string& message) {
    answers[method] = {nullptr, std::make_exception_ptr(ChannelCallFailed(std::move(code), message))};
  }

  const std::string& name() const override { return _name; }
  Task<nlohmann::json> invokeMethod(std::string method, nlohmann::json arguments) override {
    // Recorded before the lookup, so calls that fail are listed too. A method "stop" with null
    // arguments becomes "stop null".
    calls.push_back(method + " " + arguments.dump());
    auto it = answers.find(method);
    // This is a coroutine, so the exception is kept by the task and does not leave the call
    // expression itself.
    if (it == answers.end()) throw ChannelNotImplemented(method);
    if (it->second.error) std::rethrow_exception(it->second.error);
    co_return it->second.value;
  }

 private:
  std::string _name = kHandLandmarksChannel;
};

// Engines for tests: they start or fail as told, emit the samples a test hands them and
// record every call, in order, in one shared journal.
class ScriptedVisionEngines final : public VisionEngineFactory {
 public:
  // The engines read these flags at each call, not when they are made, so a test can change the
  // outcome for an engine that already exists.
  bool bodyInitializes = true;
  bool handStarts = true;
  // With a loop, hand detection takes this long to start (virtual time).
  ManualLoop* loop = nullptr;
  Millis handStartDelayMs = 0;
  std::vector<std::string> calls;

  class Body final : public BodyPoseEngine {
   public:
    explicit Body(ScriptedVisionEngines& owner) : _owner(owner) {}
    VisionEngineState state() const override { return _state; }
    Task<bool> initialize() override {
      _owner.calls.push_back("body.initialize");
      // A failed start moves the body engine to the error state, unlike the hand engine, which
      // keeps the state it had.
      _state = _owner.bodyInitializes ? VisionEngineState::ready : VisionEngineState::error;
      co_return _owner.bodyInitializes;
    }
    void pause() override { _owner.calls.push_back("body.pause"); }
    // Counted but not journalled. The count belongs to this engine, so a newly made one starts
    // again from zero.
    void processFrame(const CameraFrame&) override { ++framesProcessed; }
    void setModelComplexity(int c) override { _owner.calls.push_back("body.complexity " + std::to_string(c)); }
    Task<void> dispose() override {
      _owner.calls.push_back("body.dispose");
      _poses.close();
      _state = VisionEngineState::disposed;
      co_return;
    }
    BroadcastStream<CorvanePose>& poses() override { return _poses; }
    int framesProcessed = 0;

   private:
    ScriptedVisionEngines& _owner;
    VisionEngineState _state = VisionEngineState::uninitialized;
    BroadcastStream<CorvanePose> _poses;
  };

  class Hand final : public HandLandmarkEngine {
   public:
    explicit Hand(ScriptedVisionEngines& owner) : _owner(owner) {}
    VisionEngineState state() const override { return _state; }
    Task<bool> startDetection(bool flag) override {
      _owner.calls.push_back(std::string("hand.start ") + (flag ? "true" : "false"));
      // The delay applies only with both a loop and a positive time. The call is journalled before
      // the wait and the state changes after it, so a test can act while the start is still
      // pending.
      if (_owner.loop && _owner.handStartDelayMs > 0) {
        auto waiting = sleepFor(*_owner.loop, _owner.handStartDelayMs);
        co_await waiting;
      }
      if (_owner.handStarts) _state = VisionEngineState::processing;
      co_return _owner.handStarts;
    }
    Task<void> stopDetection() override {
      _owner.calls.push_back("hand.stop");
      // Back to the state of a new engine, with the stream left open, so detection can start again
      // and existing listeners still receive samples.
      _state = VisionEngineState::uninitialized;
      co_return;
    }
    void dispose() override {
      _owner.calls.push_back("hand.dispose");
      // Closing the stream ends it for good, which is what separates disposing from stopping.
      _hands.close();
      _state = VisionEngineState::disposed;
    }
    BroadcastStream<CorvaneHandPose>& handPoses() override { return _hands; }
    Task<std::vector<CameraOption>> getCameraOptions() override { co_return _owner.handCameraOptions; }
    Task<void> selectCamera(std::string id) override {
      _owner.calls.push_back("hand.selectCamera " + id);
      co_return;
    }
    Task<void> startRecording() override { co_return; }
    Task<void> stopRecording() override { co_return; }

   private:
    ScriptedVisionEngines& _owner;
    VisionEngineState _state = VisionEngineState::uninitialized;
    BroadcastStream<CorvaneHandPose> _hands;
  };

  class Media final : public VisionMediaChannel {
   public:
    explicit Media(ScriptedVisionEngines& owner) : _owner(owner) {}
    Task<void> saveVideo(std::string path) override {
      _owner.calls.push_back("media.saveVideo " + path);
      co_return;
    }

   private:
    ScriptedVisionEngines& _owner;
  };

  std::unique_ptr<BodyPoseEngine> makeBodyEngine() override {
    auto body = std::make_unique<Body>(*this);
    // The caller owns the engine and this pointer only watches it. It dangles once the caller
    // drops the engine, until another one is made.
    lastBody = body.get();
    return body;
  }
  std::unique_ptr<HandLandmarkEngine> makeHandEngine() override {
    auto hand = std::make_unique<Hand>(*this);
    lastHand = hand.get();
    return hand;
  }
  VisionMediaChannel& media() override { return _media; }

  // Emits through the engine made last (it must still be alive).
  void emitHand(const CorvaneHandPose& sample) { lastHand->handPoses().add(sample); }
  void emitBody(const CorvanePose& sample) { lastBody->poses().add(sample); }

  // Null until the first engine of its kind is made, so emitting before that is not allowed.
  Body* lastBody = nullptr;
  Hand* lastHand = nullptr;
  std::vector<CameraOption> handCameraOptions;

 private:
  Media _media{*this};
};

// Cameras for tests; records what the controllers were asked.
class FakeCameraPlugin final : public CameraPlugin {
 public:
  std::vector<CameraDescription> cameras;
  bool failOpen = false;
  bool imageStream = false;
  std::vector<std::string> calls;
  // Controllers that were opened and not yet destroyed. Disposing does not lower it: open gives 1,
  // dispose leaves 1, destruction gives 0. A test can thus notice a controller that was disposed
  // but kept.
  int openControllers = 0;

  bool available() const override { return true; }
  Task<std::vector<CameraDescription>> availableCameras() override { co_return cameras; }

  class Controller final : public CameraController {
   public:
    Controller(FakeCameraPlugin& owner, CameraDescription d) : _owner(owner), _d(std::move(d)) {}
    ~Controller() override {
      // Only a controller that opened successfully was counted, so one that never opened or failed
      // to must not lower the count.
      if (_counted) --_owner.openControllers;
    }
    const CameraDescription& description() const override { return _d; }
    Task<void> initialize() override {
      _owner.calls.push_back("open " + _d.name);
      // Thrown after the journal entry and before any flag is set, so the attempt is visible but
      // the controller stays uninitialised and uncounted.
      if (_owner.failOpen) throw std::runtime_error("camera busy");
      _init = true;
      _counted = true;
      ++_owner.openControllers;
      co_return;
    }
    Task<void> dispose() override {
      _owner.calls.push_back("dispose " + _d.name);
      _init = false;
      co_return;
    }
    bool isInitialized() const override { return _init; }
    bool supportsImageStream() const override { return _owner.imageStream; }
    Task<void> startImageStream(FrameCallback fn) override {
      _owner.onFrame = std::move(fn);
      co_return;
    }
    Task<void> stopImageStream() override {
      _owner.onFrame = {};
      co_return;
    }
    bool isRecordingVideo() const override { return _recording; }
    Task<void> startVideoRecording(FrameCallback fn) override {
      // Recording and image streaming share the plugin's single frame callback. Starting either
      // one replaces the other's callback, and stopping either one clears it.
      _owner.onFrame = std::move(fn);
      _recording = true;
      co_return;
    }
    Task<std::string> stopVideoRecording() override {
      _recording = false;
      _owner.onFrame = {};
      // A fixed path; no file is written there.
      co_return std::string("/tmp/video.mp4");
    }

   private:
    FakeCameraPlugin& _owner;
    CameraDescription _d;
    bool _init = false;
    bool _counted = false;
    bool _recording = false;
  };

  std::unique_ptr<CameraController> createController(const CameraDescription& camera, ResolutionPreset,
                                                     bool enableAudio) override {
    // A camera named "front" gives "create front audio" with sound and "create front" without.
    calls.push_back(std::string("create ") + camera.name + (enableAudio ? " audio" : ""));
    return std::make_unique<Controller>(*this, camera);
  }

  // Held by the plugin rather than the controller, so a test can push frames without access to the
  // controller. It is empty while nothing streams or records.
  CameraController::FrameCallback onFrame;
};

}  // namespace corvane::testing
