/*
 * Decodes a sound into fixed-size stereo blocks and publishes them through a table of atomic
 * pointers, which a render can read without a lock while blocks come and go. Each service() call
 * frees retired blocks, works out which ranges are wanted from the playhead, loop and hints,
 * decodes a few missing blocks and drops the unwanted ones. ensureResident() fills one given range
 * at once instead. Blocks taken out of the table are freed only when the render epoch shows that
 * no render can still hold them. The decoder, the resident set and the retired list have no lock
 * here, so the calls that use them must not overlap.
 */
#include "platform/audio/sound_stream.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

constexpr double kHeadSeconds = 1.0;       // decoded at load from the start point
constexpr double kAheadSeconds = 4.0;      // kept ahead of a playing voice
constexpr double kKeepAllSeconds = 20.0;   // shorter sounds stay decoded whole
constexpr double kUnknownLengthSeconds = 2 * 3600.0;
// The most blocks one service() call decodes; if it meets another missing one, it reports that
// more is left.
constexpr int kBlocksPerTurn = 4;
constexpr std::int64_t B = SoundStream::kBlockFrames;

}  // namespace

std::int64_t SoundStream::headFrames(int rate) { return static_cast<std::int64_t>(kHeadSeconds * rate); }
// Half the head: at 48000 Hz, 24000 of its 48000 frames.
std::int64_t SoundStream::startFrames(int rate) { return headFrames(rate) / 2; }

// The epoch counter is only borrowed and must outlive the stream. The block table gets its full
// size here and never grows, so a reader can index it without a lock.
SoundStream::SoundStream(std::unique_ptr<AudioDecoder> decoder, const std::atomic<std::uint64_t>* renderEpoch)
    : _decoder(std::move(decoder)), _epoch(renderEpoch) {
  _rate = _decoder->outputRate();
  _announced = _decoder->announcedFrames();
  // At 48000 Hz this holds for announced lengths from 1 to 960000 frames; an unknown length is
  // never kept whole.
  _keepAll = _announced > 0 && _announced <= static_cast<std::int64_t>(kKeepAllSeconds * _rate);
  // Announced lengths of compressed files are estimates; leave room past them.
  const std::int64_t capacity = _announced > 0 ? _announced + _announced / 4 + 64 * B
                                               : static_cast<std::int64_t>(kUnknownLengthSeconds * _rate);
  // Rounded up, so that a last partial block has a slot too.
  _blockCount = (capacity + B - 1) / B;
  _blocks = std::make_unique<std::atomic<float*>[]>(static_cast<std::size_t>(_blockCount));
  for (std::int64_t i = 0; i < _blockCount; ++i) _blocks[i].store(nullptr, std::memory_order_relaxed);
}

SoundStream::~SoundStream() {
  // Only destroyed once no voice refers to it: nothing can be reading.
  for (std::int64_t i = 0; i < _blockCount; ++i) delete[] _blocks[i].load(std::memory_order_relaxed);
  for (auto& [data, epoch] : _retired) delete[] data;
}

// The exact end once decoding has found it, until then the announced estimate, so the value can
// change during play.
std::int64_t SoundStream::lengthFrames() const noexcept {
  const auto end = endFrame();
  return end >= 0 ? end : _announced;
}

void SoundStream::setLoopHint(std::int64_t start, std::int64_t end, bool looping) {
  _loopStart.store(start, std::memory_order_relaxed);
  _loopEnd.store(end, std::memory_order_relaxed);
  _looping.store(looping, std::memory_order_relaxed);
}

bool SoundStream::isResident(std::int64_t from, std::int64_t frames) const {
  // The last frame of the range, inclusive; a request for no frames is treated as one frame.
  std::int64_t last = from + std::max<std::int64_t>(frames, 1) - 1;
  const auto end = endFrame();
  if (end >= 0) {
    // Nothing exists past the known end, so there is nothing to wait for.
    if (from >= end) return true;
    last = std::min(last, end - 1);
  }
  for (std::int64_t b = std::max<std::int64_t>(0, from / B); b <= last / B; ++b) {
    if (!block(b)) return false;
  }
  return true;
}

// Inclusive pairs of block numbers that may overlap. Their order is the priority, since service()
// decodes from the first on and may stop early: the playhead comes first, the whole of a short
// sound last.
std::vector<std::pair<std::int64_t, std::int64_t>> SoundStream::wantedRanges() const {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  const std::int64_t head = headFrames(_rate);
  const std::int64_t ahead = static_cast<std::int64_t>(kAheadSeconds * _rate);
  const auto add = [&](std::int64_t from, std::int64_t frames) {
    if (from < 0) return;
    ranges.emplace_back(from / B, (from + frames) / B);
  };
  const std::int64_t pos = _playhead.load(std::memory_order_relaxed);
  const bool playing = isPlaying();
  const std::int64_t window = playing ? ahead : head;
  // The block before the playhead stays wanted as well.
  ranges.emplace_back(std::max<std::int64_t>(0, pos / B - 1), (pos + window) / B);
  const std::int64_t loopEnd = _loopEnd.load(std::memory_order_relaxed);
  // Near the loop's end the window wraps to its start: at 9 s with a 4 s window and a loop end at
  // 10 s, the first 3 s from the loop start are wanted too.
  if (playing && _looping.load(std::memory_order_relaxed) && loopEnd > 0 && pos + window > loopEnd) {
    add(_loopStart.load(std::memory_order_relaxed), pos + window - loopEnd);
  }
  add(_startHint.load(std::memory_order_relaxed), head);
  add(_seekHint.load(std::memory_order_relaxed), head);
  if (_keepAll) ranges.emplace_back(0, _blockCount - 1);
  // Only the last block is clamped; a range that begins past the table ends up with first above
  // last, and the loops over it do nothing.
  for (auto& [first, last] : ranges) last = std::min(last, _blockCount - 1);
  return ranges;
}

// False only when the decoder cannot seek to the block. True does not promise a block: at or past
// the end there is none to store.
bool SoundStream::decodeBlock(std::int64_t index) {
  const std::int64_t start = index * B;
  const auto end = endFrame();
  if (end >= 0 && start >= end) return true;
  // Blocks decoded in sequence find the decoder already in place and skip the seek.
  if (_decoder->position() != start && !_decoder->seek(start)) return false;
  auto data = std::make_unique<float[]>(static_cast<std::size_t>(B) * 2);
  const std::int64_t got = _decoder->read(data.get(), B);
  if (got < B) {
    // A short read marks the end. With 100 frames got, the end is start + 100 and the rest of the
    // block is silence, so a reader never meets uninitialised samples.
    std::memset(data.get() + 2 * got, 0, static_cast<std::size_t>(B - got) * 2 * sizeof(float));
    _end.store(start + got, std::memory_order_release);
    if (got == 0) return true;
  } else if (index == _blockCount - 1) {
    _end.store(start + B, std::memory_order_release);  // longer than we have room for: it ends here
  } else if (_decoder->atEnd()) {
    _end.store(start + B, std::memory_order_release);
  }
  // The release store comes after the samples and the end are written, so whoever loads the
  // pointer with acquire sees both.
  _blocks[index].store(data.release(), std::memory_order_release);
  _resident.insert(index);
  _residentBytes.fetch_add(static_cast<std::size_t>(B) * 2 * sizeof(float), std::memory_order_relaxed);
  return true;
}

// Decodes every missing block of the range before it returns, without service()'s limit per call.
bool SoundStream::ensureResident(std::int64_t from, std::int64_t frames) {
  reclaim();
  const std::int64_t first = std::max<std::int64_t>(0, from) / B;
  const std::int64_t last = std::min(_blockCount - 1, (std::max<std::int64_t>(0, from) + std::max<std::int64_t>(frames, 1) - 1) / B);
  for (std::int64_t b = first; b <= last; ++b) {
    const auto end = endFrame();
    if (end >= 0 && b * B >= end) break;
    if (block(b)) continue;
    if (!decodeBlock(b)) {
      // A file that cannot reach this point ends before it.
      const auto known = endFrame();
      // The smaller value wins, so a failed seek can move a known end earlier but never later.
      _end.store(known >= 0 ? std::min(known, b * B) : b * B, std::memory_order_release);
      return false;
    }
  }
  return true;
}

SoundStream::Upkeep SoundStream::service() {
  reclaim();
  const auto ranges = wantedRanges();
  int decoded = 0;
  bool more = false;
  for (const auto& [first, last] : ranges) {
    for (std::int64_t b = first; b <= last; ++b) {
      const auto end = endFrame();
      if (end >= 0 && b * B >= end) break;
      if (block(b)) continue;
      // Tested only at a missing block, so exactly four missing blocks leave `more` false.
      if (decoded == kBlocksPerTurn) {
        more = true;
        break;
      }
      if (!decodeBlock(b)) {
        const auto known = endFrame();
        _end.store(known >= 0 ? std::min(known, b * B) : b * B, std::memory_order_release);
        break;
      }
      ++decoded;
    }
    if (more) break;
  }
  // A sound kept whole never gives up a block.
  if (!_keepAll) {
    for (auto it = _resident.begin(); it != _resident.end();) {
      const std::int64_t b = *it;
      const bool wanted = std::any_of(ranges.begin(), ranges.end(), [b](auto& r) { return b >= r.first && b <= r.second; });
      if (wanted) {
        ++it;
        continue;
      }
      // The slot is emptied before retire() reads the epoch, both sequentially consistent. In the
      // other order a render could start in between and pick up a block about to be deleted.
      retire(_blocks[b].exchange(nullptr, std::memory_order_seq_cst));
      _residentBytes.fetch_sub(static_cast<std::size_t>(B) * 2 * sizeof(float), std::memory_order_relaxed);
      it = _resident.erase(it);
    }
  }
  return {decoded, more};
}

bool SoundStream::isPlaying() const {
  return _playing.load(std::memory_order_relaxed) || _playingHint.load(std::memory_order_relaxed);
}

// An odd epoch means a render is running and may have loaded this pointer, so the block waits in
// _retired with that epoch.
void SoundStream::retire(float* data) {
  if (!data) return;
  const auto epoch = _epoch->load(std::memory_order_seq_cst);
  if ((epoch & 1) == 0) {
    delete[] data;  // no render running: any later render sees the empty slot
    return;
  }
  _retired.emplace_back(data, epoch);
}

void SoundStream::reclaim() {
  if (_retired.empty()) return;
  const auto epoch = _epoch->load(std::memory_order_seq_cst);
  // A block retired at epoch 7 stays while the epoch is still 7; any other value means that render
  // has ended, and later ones found the slot empty.
  std::erase_if(_retired, [epoch](auto& entry) {
    if (entry.second == epoch) return false;  // that render may still be reading it
    delete[] entry.first;
    return true;
  });
}

}  // namespace corvane
