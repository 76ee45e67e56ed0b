#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The failure a `Failure` carries. Failures compare by class and message, so an
// AudioPlaybackFailure never equals an AudioFailure with the same text. They are held
// through a shared pointer by `Failure`, which keeps the derived class intact.
class AppFailure {
 public:
  explicit AppFailure(std::string message) : _message(std::move(message)) {}
  virtual ~AppFailure() = default;
  AppFailure(const AppFailure&) = default;
  AppFailure& operator=(const AppFailure&) = default;

  const std::string& message() const { return _message; }
  virtual std::string_view className() const { return "AppFailure"; }
  std::string toString() const;

  friend bool operator==(const AppFailure& a, const AppFailure& b);

 private:
  std::string _message;
};

class AudioFailure : public AppFailure {
 public:
  using AppFailure::AppFailure;
  std::string_view className() const override { return "AudioFailure"; }
};

// The failure of a playback request.
class AudioPlaybackFailure : public AudioFailure {
 public:
  using AudioFailure::AudioFailure;
  std::string_view className() const override { return "AudioPlaybackFailure"; }

  // The failure of a playback request that threw: "Falha na reprodução: " and the error text.
  static AudioPlaybackFailure fromError(std::string_view errorText);
};

}  // namespace corvane
