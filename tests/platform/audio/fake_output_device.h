#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"

namespace corvane::audiotest {

// A stand-in for a sound card: a thread that asks for buffers at about a card's pace until
// it falls silent (as behind a server that died), reports that it ended, or hangs in its
// stop (as a driver that never lets go).
class FakeOutputDevice final : public OutputDevice {
 public:
  explicit FakeOutputDevice(std::string name = "fake card", int frames = 256)
      : OutputDevice(name, name), _state(std::make_shared<State>()) {
    _state->gate = _gate;
    _state->frames = frames;
    _state->thread = std::thread([state = _state] { state->run(); });
  }
  ~FakeOutputDevice() override { stop(); }

  // Its thread stops asking for sound; the device says nothing.
  void fallSilent() { _state->silent = true; }
  // The driver reports that the stream ended.
  void reportEnd(const char* reason) { _gate->fail(reason); }
  // Its close waits until releaseStop().
  void hangOnStop() { _state->hang = true; }
  std::shared_ptr<void> stopHandle() const { return _state; }
  static void releaseStop(const std::shared_ptr<void>& handle) {
    auto state = std::static_pointer_cast<State>(handle);
    std::lock_guard lock(state->mutex);
    state->released = true;
    state->changed.notify_all();
  }

 private:
  struct State {
    std::shared_ptr<RenderGate> gate;
    int frames = 256;
    std::atomic<bool> silent{false};
    std::atomic<bool> ending{false};
    std::atomic<bool> hang{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::thread thread;
    void run() {
      std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);
      while (!ending.load()) {
        if (!silent.load()) gate->render(buffer.data(), frames, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    ~State() {
      ending = true;
      if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
      if (thread.joinable()) thread.detach();
    }
  };

  std::function<void()> takeCloser() override {
    auto state = std::move(_state);
    if (!state) return {};
    return [state] {
      if (state->hang.load()) {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->released; });
      }
      state->ending = true;
      if (state->thread.joinable()) state->thread.join();
    };
  }

  std::shared_ptr<State> _state;
};

}  // namespace corvane::audiotest
