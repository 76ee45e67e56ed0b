#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane::audiotest {

// Interleaved float frames of `channels` channels.
struct Signal {
  int rate = 48000;
  int channels = 2;
  std::vector<float> samples;
  std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
};

// fn(frame, channel) gives each sample.
Signal makeSignal(int rate, int channels, std::int64_t frames, const std::function<float(std::int64_t, int)>& fn);
Signal sine(int rate, int channels, double seconds, double hz, float amplitude);
Signal constant(int rate, int channels, double seconds, float value);
// Sample i holds (i % period + 1) / period: every frame names its own position.
Signal ramp(int rate, int channels, double seconds, int period = 1 << 20);

enum class WavFormat { pcm16, float32 };
bool writeWav(const std::string& path, const Signal& signal, WavFormat format = WavFormat::float32);

// Encodes with libavcodec into the given container; false (with the reason) when this
// machine's libavcodec lacks the encoder.
bool encodeFile(const std::string& path, const Signal& signal, const char* container, const char* codec,
                std::int64_t bitRate, std::string* error);

// A folder under the system's temporary folder, removed with its content when destroyed.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return _path; }
  std::string file(const std::string& name) const { return _path + "/" + name; }

 private:
  std::string _path;
};

// Measurements on interleaved stereo output.
double maxStep(const std::vector<float>& stereo, int channel, std::size_t fromFrame = 0, std::size_t toFrame = SIZE_MAX);
double rms(const std::vector<float>& stereo, int channel, std::size_t fromFrame = 0, std::size_t toFrame = SIZE_MAX);
double peak(const std::vector<float>& stereo, std::size_t fromFrame = 0, std::size_t toFrame = SIZE_MAX);
std::size_t nonSilentFrames(const std::vector<float>& stereo, float threshold = 0.0f);

}  // namespace corvane::audiotest
