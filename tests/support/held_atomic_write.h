#pragma once

#include <future>
#include <string>
#include <thread>
#include <utility>

#include "base/atomic_file.h"

namespace corvane::testing {

// One atomic write stopped in the middle, for tests of what waits behind it: it runs on a
// thread of its own and stops once its .tmp is written, until release() (or the end of the
// scope). Installs the process's step hook meanwhile; one at a time.
class HeldAtomicWrite {
 public:
  // Returns once the write is held.
  HeldAtomicWrite(std::string path, std::string content) {
    state().path = std::move(path);
    state().held = &_heldNow;
    state().release = _release.get_future().share();
    atomic_file::testing::setStepHook(&hold);
    _writer = std::thread([this, content = std::move(content)] { _ok = atomic_file::write(state().path, content); });
    _heldNow.get_future().wait();
  }
  ~HeldAtomicWrite() {
    release();
    atomic_file::testing::setStepHook(nullptr);
  }
  HeldAtomicWrite(const HeldAtomicWrite&) = delete;
  HeldAtomicWrite& operator=(const HeldAtomicWrite&) = delete;

  // Lets the write end and waits for it; whether it succeeded.
  bool release() {
    if (_writer.joinable()) {
      _release.set_value();
      _writer.join();
    }
    return _ok;
  }

 private:
  struct State {
    std::string path;
    std::promise<void>* held = nullptr;
    std::shared_future<void> release;
  };
  static State& state() {
    static State s;
    return s;
  }
  static atomic_file::testing::Action hold(atomic_file::testing::Step step, const std::string& path) {
    State& s = state();
    if (step == atomic_file::testing::Step::tmpWritten && path == s.path && s.held) {
      std::exchange(s.held, nullptr)->set_value();
      s.release.wait();
    }
    return atomic_file::testing::Action::proceed;
  }

  std::promise<void> _heldNow;
  std::promise<void> _release;
  std::thread _writer;
  bool _ok = false;
};

}  // namespace corvane::testing
