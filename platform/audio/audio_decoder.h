#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace corvane {

// Reads one sound file as interleaved stereo float frames at the mixer's rate: resampled,
// mono duplicated to both sides, more channels mixed down. Positions are output frames.
// Not thread-safe: one worker uses it at a time (SoundStream's decode lock).
class AudioDecoder {
 public:
  // Null with the reason in `error` when the file cannot be opened or holds no audio.
  static std::unique_ptr<AudioDecoder> open(const std::string& path, int outputRate, std::string* error);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // The length the container announces, in output frames; -1 when it announces none.
  std::int64_t announcedFrames() const { return _announcedFrames; }
  int outputRate() const { return _outRate; }
  int sourceRate() const { return _sourceRate; }
  int sourceChannels() const { return _sourceChannels; }

  // The frame the next read starts at.
  std::int64_t position() const { return _pendingFrame + static_cast<std::int64_t>(_pendingOffset / 2); }
  // Moves so that the next read starts at `frame`. False when the file cannot seek there.
  bool seek(std::int64_t frame);
  // Fills up to `frames` stereo frames; fewer only at the end of the sound (or a fatal
  // decoding error, which ends it there).
  std::int64_t read(float* dst, std::int64_t frames);
  // True once every frame has been read.
  bool atEnd();

 private:
  AudioDecoder() = default;
  bool decodeMore();
  bool appendFrame(AVFrame* frame);
  bool flushResampler();
  bool configureResampler(AVFrame* frame);
  std::int64_t ptsToFrame(std::int64_t pts) const;
  void dropPending();

  AVFormatContext* _format = nullptr;
  AVCodecContext* _codec = nullptr;
  SwrContext* _swr = nullptr;
  AVPacket* _packet = nullptr;
  AVFrame* _frame = nullptr;
  int _streamIndex = -1;
  int _outRate = 48000;
  int _sourceRate = 0;
  int _sourceChannels = 0;
  int _outChannels = 2;  // 1 for mono sources: duplicated when copied out
  int _swrRate = 0;
  int _swrFormat = -1;
  int _swrChannels = 0;
  std::int64_t _announcedFrames = -1;
  std::int64_t _originPts = INT64_MIN;
  bool _needsAnchor = false;
  bool _demuxDone = false;
  bool _codecDone = false;
  bool _ended = false;
  int _consecutiveErrors = 0;

  // Decoded, converted frames not read yet: stereo interleaved, starting at _pendingFrame.
  std::vector<float> _pending;
  std::size_t _pendingOffset = 0;  // in floats
  std::int64_t _pendingFrame = 0;
  std::vector<float> _scratch;
};

}  // namespace corvane
