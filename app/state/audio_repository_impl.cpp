#include "app/state/audio_repository_impl.h"

#include <exception>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"

namespace corvane {

namespace {

// A failing engine call becomes a failure value: the state holders that use this repository
// never see an exception from the engine.
Result<void> outcome(std::exception_ptr error) {
  if (error) return Failure<>(AudioPlaybackFailure::fromError(describeException(error)));
  return Success<>{};
}

}  // namespace

Task<Result<void>> AudioRepositoryImpl::setMasterVolume(double volume) {
  std::exception_ptr error;
  try {
    Task<void> call = _engine->setMasterVolume(volume);
    co_await std::move(call);
  } catch (...) {
    error = std::current_exception();
  }
  co_return outcome(error);
}

Task<Result<void>> AudioRepositoryImpl::panicStopAll() {
  std::exception_ptr error;
  try {
    Task<void> call = _engine->panicStopAll();
    co_await std::move(call);
  } catch (...) {
    error = std::current_exception();
  }
  co_return outcome(error);
}

}  // namespace corvane
