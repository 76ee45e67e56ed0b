#include "platform/audio/audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace corvane {

namespace {

// Containers a show's sounds come in. Playlist-style demuxers (hls, concat, image
// sequences) are left out: they would open further files named inside the file.
constexpr const char* kAllowedFormats =
    "wav,w64,aiff,mp3,mov,mp4,m4a,3gp,3g2,mj2,flac,ogg,matroska,webm,aac,caf,au,"
    "wv,ape,tta,amr,ac3,eac3,dts,truehd,mpc,mpc8,asf,xwma,voc,mp2,mpeg,loas,latm,"
    "opus,s16le,rm,smjpeg,tak,dsf,iff,sox,nistsphere,ircam,aa,mlp";

// Seeking lands a little before the target so lossy decoders settle (bit reservoir,
// overlapped transforms) before the frames we keep.
constexpr double kSeekPrerollSeconds = 0.2;
// Forward moves shorter than this decode through instead of seeking: exact and cheap.
constexpr double kDecodeThroughSeconds = 1.5;
constexpr int kMaxConsecutiveErrors = 64;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& path, int outputRate, std::string* error) {
  auto fail = [&](std::string text) -> std::unique_ptr<AudioDecoder> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  static std::once_flag quiet;
  // Our errors carry FFmpeg's reason; its own chatter on stderr helps nobody at a show.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  std::unique_ptr<AudioDecoder> d(new AudioDecoder());
  d->_outRate = outputRate;

  d->_format = avformat_alloc_context();
  if (!d->_format) return fail("out of memory opening " + path);
  d->_format->format_whitelist = av_strdup(kAllowedFormats);
  AVDictionary* options = nullptr;
  // Only the local file itself, whatever the name or the content asks for.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // The "file:" prefix keeps a name with a colon from being read as another protocol.
  const std::string url = "file:" + path;
  int rc = avformat_open_input(&d->_format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) {
    d->_format = nullptr;  // freed by avformat_open_input on failure
    return fail("cannot open audio file " + path + ": " + avError(rc));
  }
  rc = avformat_find_stream_info(d->_format, nullptr);
  if (rc < 0) return fail("cannot read audio file " + path + ": " + avError(rc));

  const AVCodec* codec = nullptr;
  d->_streamIndex = av_find_best_stream(d->_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (d->_streamIndex < 0 || !codec) return fail("no playable audio in " + path);
  AVStream* stream = d->_format->streams[d->_streamIndex];
  for (unsigned i = 0; i < d->_format->nb_streams; ++i) {
    if (static_cast<int>(i) != d->_streamIndex) d->_format->streams[i]->discard = AVDISCARD_ALL;
  }

  d->_codec = avcodec_alloc_context3(codec);
  if (!d->_codec) return fail("out of memory opening " + path);
  rc = avcodec_parameters_to_context(d->_codec, stream->codecpar);
  if (rc < 0) return fail("unsupported audio in " + path + ": " + avError(rc));
  d->_codec->pkt_timebase = stream->time_base;
  d->_codec->thread_count = 1;
  rc = avcodec_open2(d->_codec, codec, nullptr);
  if (rc < 0) return fail("cannot decode audio in " + path + ": " + avError(rc));
  d->_sourceRate = d->_codec->sample_rate;
  d->_sourceChannels = d->_codec->ch_layout.nb_channels;
  if (d->_sourceRate <= 0 || d->_sourceChannels <= 0) return fail("no playable audio in " + path);
  d->_outChannels = d->_sourceChannels == 1 ? 1 : 2;

  double seconds = -1;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  } else if (d->_format->duration != AV_NOPTS_VALUE && d->_format->duration > 0) {
    seconds = static_cast<double>(d->_format->duration) / AV_TIME_BASE;
  }
  if (seconds > 0) d->_announcedFrames = static_cast<std::int64_t>(std::llround(seconds * outputRate));

  d->_packet = av_packet_alloc();
  d->_frame = av_frame_alloc();
  if (!d->_packet || !d->_frame) return fail("out of memory opening " + path);

  // Decode the first frame now: a file that opens but yields nothing is refused here,
  // not discovered in the middle of a show.
  if (!d->decodeMore() && d->_pending.empty()) return fail("no decodable audio in " + path);
  return d;
}

AudioDecoder::~AudioDecoder() {
  swr_free(&_swr);
  av_frame_free(&_frame);
  av_packet_free(&_packet);
  avcodec_free_context(&_codec);
  if (_format) avformat_close_input(&_format);
}

std::int64_t AudioDecoder::ptsToFrame(std::int64_t pts) const {
  const AVRational tb = _format->streams[_streamIndex]->time_base;
  const double seconds = static_cast<double>(pts - _originPts) * av_q2d(tb);
  return static_cast<std::int64_t>(std::llround(seconds * _outRate));
}

void AudioDecoder::dropPending() {
  _pending.clear();
  _pendingOffset = 0;
}

bool AudioDecoder::configureResampler(AVFrame* frame) {
  AVChannelLayout in{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
    av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : _sourceChannels);
  } else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) {
    return false;
  }
  AVChannelLayout out{};
  av_channel_layout_default(&out, _outChannels);
  swr_free(&_swr);
  int rc = swr_alloc_set_opts2(&_swr, &out, AV_SAMPLE_FMT_FLT, _outRate, &in,
                               static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  const int channels = in.nb_channels;
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (rc < 0 || swr_init(_swr) < 0) {
    swr_free(&_swr);
    return false;
  }
  _swrRate = frame->sample_rate;
  _swrFormat = frame->format;
  _swrChannels = channels;
  return true;
}

bool AudioDecoder::appendFrame(AVFrame* frame) {
  if (_originPts == INT64_MIN) {
    _originPts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
  }
  if (_needsAnchor) {
    // After a seek the frame's own time stamp tells where we are; resampling restarts there.
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) return false;
    dropPending();
    _pendingFrame = ptsToFrame(frame->best_effort_timestamp);
    _needsAnchor = false;
    swr_free(&_swr);
  }
  if (!_swr || frame->sample_rate != _swrRate || frame->format != _swrFormat ||
      frame->ch_layout.nb_channels != _swrChannels) {
    if (_swr) flushResampler();
    if (!configureResampler(frame)) return false;
  }
  const int capacity = swr_get_out_samples(_swr, frame->nb_samples);
  if (capacity <= 0) return true;
  _scratch.resize(static_cast<std::size_t>(capacity) * _outChannels);
  auto* outPtr = reinterpret_cast<std::uint8_t*>(_scratch.data());
  const int got = swr_convert(_swr, &outPtr, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                              frame->nb_samples);
  if (got < 0) return false;
  const std::size_t base = _pending.size();
  _pending.resize(base + static_cast<std::size_t>(got) * 2);
  if (_outChannels == 1) {
    for (int i = 0; i < got; ++i) _pending[base + 2 * i] = _pending[base + 2 * i + 1] = _scratch[i];
  } else {
    std::memcpy(_pending.data() + base, _scratch.data(), static_cast<std::size_t>(got) * 2 * sizeof(float));
  }
  return true;
}

bool AudioDecoder::flushResampler() {
  if (!_swr) return false;
  const int capacity = std::max(0, static_cast<int>(swr_get_delay(_swr, _outRate)) + 32);
  if (capacity == 0) return false;
  _scratch.resize(static_cast<std::size_t>(capacity) * _outChannels);
  auto* outPtr = reinterpret_cast<std::uint8_t*>(_scratch.data());
  const int got = swr_convert(_swr, &outPtr, capacity, nullptr, 0);
  if (got <= 0) return false;
  const std::size_t base = _pending.size();
  _pending.resize(base + static_cast<std::size_t>(got) * 2);
  for (int i = 0; i < got; ++i) {
    _pending[base + 2 * i] = _scratch[static_cast<std::size_t>(i) * _outChannels];
    _pending[base + 2 * i + 1] = _scratch[static_cast<std::size_t>(i) * _outChannels + (_outChannels - 1)];
  }
  return true;
}

// Decodes until some frames were appended. False at the end of the sound.
bool AudioDecoder::decodeMore() {
  if (_ended) return false;
  // Keep the consumed part from growing without bound.
  if (_pendingOffset > 0 && _pendingOffset == _pending.size()) {
    _pendingFrame += static_cast<std::int64_t>(_pendingOffset / 2);
    dropPending();
  }
  const std::size_t before = _pending.size();
  for (;;) {
    int rc = avcodec_receive_frame(_codec, _frame);
    if (rc == 0) {
      const bool ok = appendFrame(_frame);
      av_frame_unref(_frame);
      if (!ok) {
        if (++_consecutiveErrors > kMaxConsecutiveErrors) break;
        continue;
      }
      _consecutiveErrors = 0;
      if (_pending.size() > before) return true;
      continue;
    }
    if (rc == AVERROR_EOF) {
      _codecDone = true;
      break;
    }
    if (rc != AVERROR(EAGAIN)) {
      if (++_consecutiveErrors > kMaxConsecutiveErrors) break;
    }
    if (_demuxDone) {
      // Draining was already asked for; a decoder that still wants input is finished.
      if (rc == AVERROR(EAGAIN)) break;
      continue;
    }
    rc = av_read_frame(_format, _packet);
    if (rc < 0) {
      _demuxDone = true;
      avcodec_send_packet(_codec, nullptr);
      continue;
    }
    if (_packet->stream_index == _streamIndex) {
      if (avcodec_send_packet(_codec, _packet) < 0 && ++_consecutiveErrors > kMaxConsecutiveErrors) {
        av_packet_unref(_packet);
        break;
      }
    }
    av_packet_unref(_packet);
  }
  // The end: whatever the resampler still holds is the tail of the sound.
  if (!_needsAnchor) flushResampler();
  _ended = true;
  return _pending.size() > before;
}

bool AudioDecoder::atEnd() {
  if (_pendingOffset < _pending.size()) return false;
  return !decodeMore();
}

std::int64_t AudioDecoder::read(float* dst, std::int64_t frames) {
  std::int64_t done = 0;
  while (done < frames) {
    if (_pendingOffset >= _pending.size() && !decodeMore()) break;
    const auto available = static_cast<std::int64_t>((_pending.size() - _pendingOffset) / 2);
    const std::int64_t n = std::min(available, frames - done);
    std::memcpy(dst + 2 * done, _pending.data() + _pendingOffset, static_cast<std::size_t>(n) * 2 * sizeof(float));
    _pendingOffset += static_cast<std::size_t>(n) * 2;
    done += n;
  }
  return done;
}

bool AudioDecoder::seek(std::int64_t frame) {
  frame = std::max<std::int64_t>(0, frame);
  const std::int64_t here = position();
  if (frame == here) return true;
  if (frame > here && frame - here < static_cast<std::int64_t>(kDecodeThroughSeconds * _outRate)) {
    std::int64_t skip = frame - here;
    while (skip > 0) {
      if (_pendingOffset >= _pending.size() && !decodeMore()) return true;  // past the end: stays at the end
      const auto available = static_cast<std::int64_t>((_pending.size() - _pendingOffset) / 2);
      const std::int64_t n = std::min(available, skip);
      _pendingOffset += static_cast<std::size_t>(n) * 2;
      skip -= n;
    }
    return true;
  }

  AVStream* stream = _format->streams[_streamIndex];
  const double seconds = std::max(0.0, static_cast<double>(frame) / _outRate - kSeekPrerollSeconds);
  const std::int64_t origin = _originPts == INT64_MIN ? 0 : _originPts;
  const std::int64_t ts = origin + static_cast<std::int64_t>(seconds / av_q2d(stream->time_base));
  int rc = av_seek_frame(_format, _streamIndex, ts, AVSEEK_FLAG_BACKWARD);
  if (rc < 0) rc = av_seek_frame(_format, _streamIndex, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  if (rc < 0) return false;
  avcodec_flush_buffers(_codec);
  swr_free(&_swr);
  dropPending();
  _demuxDone = _codecDone = _ended = false;
  _consecutiveErrors = 0;
  _needsAnchor = true;
  if (!decodeMore()) {
    // Nothing after the seek point: the target lies past the end.
    _needsAnchor = false;
    _pendingFrame = frame;
    return true;
  }
  if (_pendingFrame > frame) {
    // Landed after the target (a coarse index): start over from the beginning and decode through.
    if (av_seek_frame(_format, _streamIndex, origin, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(_codec);
    swr_free(&_swr);
    dropPending();
    _demuxDone = _codecDone = _ended = false;
    _needsAnchor = false;
    _pendingFrame = 0;
  }
  // Decode through to the exact frame.
  std::int64_t skip = frame - position();
  while (skip > 0) {
    if (_pendingOffset >= _pending.size() && !decodeMore()) return true;
    const auto available = static_cast<std::int64_t>((_pending.size() - _pendingOffset) / 2);
    const std::int64_t n = std::min(available, skip);
    _pendingOffset += static_cast<std::size_t>(n) * 2;
    skip -= n;
  }
  return true;
}

}  // namespace corvane
