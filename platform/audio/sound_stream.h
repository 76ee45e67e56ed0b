#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_decoder.h"

namespace corvane {

// One sound, decoded on demand into fixed blocks of frames that the audio thread reads
// without locking. Workers keep the blocks around the play position (and the head of the
// sound at its start point, so a loop wrap or a GO never waits) and free the rest; short
// sounds stay decoded whole.
//
// Threads: block(), endFrame() and publishPlayhead() are the audio thread's and never
// block. The hint setters are the loop thread's. Everything else runs on a decode worker
// holding decodeMutex().
class SoundStream {
 public:
  static constexpr std::int64_t kBlockFrames = 8192;

  // `renderEpoch` is the mixer's: odd while a render is running. Freed blocks wait for
  // the render that might still read them.
  SoundStream(std::unique_ptr<AudioDecoder> decoder, const std::atomic<std::uint64_t>* renderEpoch);
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  int sampleRate() const { return _rate; }
  // Frames the container announced (-1 unknown); the exact end once decoding reached it.
  std::int64_t announcedFrames() const { return _announced; }
  std::int64_t endFrame() const noexcept { return _end.load(std::memory_order_acquire); }
  // The best length known now: exact when reached, else announced.
  std::int64_t lengthFrames() const noexcept;

  // --- audio thread ---
  // The block's interleaved stereo frames, or null when not decoded (or past the end).
  // Sequentially consistent, not acquire: a worker frees a block it took out when it then
  // reads an even render epoch, and only if this load and the render's epoch increment
  // before it are both in the single total order can that read not miss a render that
  // still loads the old pointer.
  const float* block(std::int64_t index) const noexcept {
    if (index < 0 || index >= _blockCount) return nullptr;
    return _blocks[index].load(std::memory_order_seq_cst);
  }
  void publishPlayhead(std::int64_t frame, bool playing) noexcept {
    _playhead.store(frame, std::memory_order_relaxed);
    _playing.store(playing, std::memory_order_relaxed);
  }

  // --- loop thread ---
  // Where the voice starts (pinned head), where it was last sent (a seek), and the loop.
  void setStartHint(std::int64_t frame) { _startHint.store(frame, std::memory_order_relaxed); }
  void setSeekHint(std::int64_t frame) { _seekHint.store(frame, std::memory_order_relaxed); }
  void setLoopHint(std::int64_t start, std::int64_t end, bool looping);
  // A start was asked for (or the voice was stopped): the workers follow the playhead from
  // now, before the audio thread has rendered the first frame of it.
  void setPlayingHint(bool playing) { _playingHint.store(playing, std::memory_order_relaxed); }
  // Any thread: whether the playhead moves (or is about to), so the wanted blocks move too.
  bool isPlaying() const;
  // Whether every frame of [from, from+frames) (clipped to the sound) is decoded.
  bool isResident(std::int64_t from, std::int64_t frames) const;

  // --- decode workers, under decodeMutex() ---
  std::mutex& decodeMutex() { return _decodeMutex; }
  // Decodes the blocks covering [from, from+frames) now. False when decoding failed.
  bool ensureResident(std::int64_t from, std::int64_t frames);
  // One turn of upkeep: decodes a few wanted blocks, frees unwanted ones.
  struct Upkeep {
    int decoded = 0;
    bool more = false;  // wanted blocks remain for another turn
  };
  Upkeep service();
  // Bytes of decoded audio held.
  std::size_t residentBytes() const { return _residentBytes.load(std::memory_order_relaxed); }

  // What a load or a seek decodes from its frame, and the part of it that must already be
  // decoded for a start there to play from memory. The check asks for less than a fill
  // gives, so a start a few frames off the decoded head (whole-millisecond seeks) still finds
  // it resident.
  static std::int64_t headFrames(int rate);
  static std::int64_t startFrames(int rate);

 private:
  bool decodeBlock(std::int64_t index);
  void retire(float* data);
  void reclaim();
  std::vector<std::pair<std::int64_t, std::int64_t>> wantedRanges() const;  // block index ranges, urgent first

  std::unique_ptr<AudioDecoder> _decoder;
  const std::atomic<std::uint64_t>* _epoch;
  int _rate;
  std::int64_t _announced;
  bool _keepAll;
  std::int64_t _blockCount = 0;
  std::unique_ptr<std::atomic<float*>[]> _blocks;
  std::atomic<std::int64_t> _end{-1};

  std::atomic<std::int64_t> _playhead{0};
  std::atomic<bool> _playing{false};
  std::atomic<bool> _playingHint{false};
  std::atomic<std::int64_t> _startHint{0};
  std::atomic<std::int64_t> _seekHint{-1};
  std::atomic<std::int64_t> _loopStart{0};
  std::atomic<std::int64_t> _loopEnd{0};
  std::atomic<bool> _looping{false};

  std::mutex _decodeMutex;
  std::set<std::int64_t> _resident;  // worker side
  std::vector<std::pair<float*, std::uint64_t>> _retired;
  std::atomic<std::size_t> _residentBytes{0};
};

}  // namespace corvane
