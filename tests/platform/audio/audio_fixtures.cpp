/*
 * Makes test sounds, stores them as files and measures rendered output. The generators all pass
 * through makeSignal, whose interleaved floats are then either written byte by byte as WAV or fed
 * frame by frame to a libavcodec encoder and muxer. The measuring functions work on interleaved
 * stereo and cut a window that is too long down to the buffer. Apart from TempFolder, which owns a
 * directory for its lifetime, nothing keeps state between calls.
 */
#include "tests/platform/audio/audio_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace corvane::audiotest {

Signal makeSignal(int rate, int channels, std::int64_t frames, const std::function<float(std::int64_t, int)>& fn) {
  Signal s;
  s.rate = rate;
  s.channels = channels;
  s.samples.resize(static_cast<std::size_t>(frames * channels));
  for (std::int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) s.samples[static_cast<std::size_t>(i * channels + c)] = fn(i, c);
  }
  return s;
}

Signal sine(int rate, int channels, double seconds, double hz, float amplitude) {
  // Rounding instead of truncating keeps a product just below a whole number from losing a frame.
  const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
  return makeSignal(rate, channels, frames, [&](std::int64_t i, int) {
    return amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  });
}

Signal constant(int rate, int channels, double seconds, float value) {
  const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
  return makeSignal(rate, channels, frames, [&](std::int64_t, int) { return value; });
}

Signal ramp(int rate, int channels, double seconds, int period) {
  const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
  return makeSignal(rate, channels, frames, [&](std::int64_t i, int) {
    // The + 1 keeps every value above zero, so no frame can pass for silence. A period of 4 gives
    // 0.25, 0.5, 0.75, 1 and then 0.25 again.
    return static_cast<float>(i % period + 1) / static_cast<float>(period);
  });
}

namespace {
// WAV stores the low byte first, and shifting gives that order on any host.
void put16(std::ofstream& f, std::uint16_t v) { f.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8)); }
void put32(std::ofstream& f, std::uint32_t v) {
  put16(f, static_cast<std::uint16_t>(v & 0xffff));
  put16(f, static_cast<std::uint16_t>(v >> 16));
}
}  // namespace

bool writeWav(const std::string& path, const Signal& signal, WavFormat format) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  const std::uint16_t bytes = format == WavFormat::pcm16 ? 2 : 4;
  const auto dataBytes = static_cast<std::uint32_t>(signal.samples.size() * bytes);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  put32(f, 36 + dataBytes);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  // Format tag 1 stands for integer PCM and 3 for IEEE float.
  put16(f, format == WavFormat::pcm16 ? 1 : 3);
  put16(f, static_cast<std::uint16_t>(signal.channels));
  put32(f, static_cast<std::uint32_t>(signal.rate));
  // Bytes per second, then bytes per frame: 48000 Hz stereo float gives 384000 and 8.
  put32(f, static_cast<std::uint32_t>(signal.rate * signal.channels * bytes));
  put16(f, static_cast<std::uint16_t>(signal.channels * bytes));
  put16(f, static_cast<std::uint16_t>(bytes * 8));
  f.write("data", 4);
  put32(f, dataBytes);
  for (float s : signal.samples) {
    if (format == WavFormat::pcm16) {
      // Without the clamp, a sample beyond full scale would not fit into 16 bits and would change
      // sign. Full scale maps to 32767 and -32767.
      const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
      put16(f, static_cast<std::uint16_t>(v));
    } else {
      std::uint32_t bits;
      std::memcpy(&bits, &s, 4);
      put32(f, bits);
    }
  }
  return static_cast<bool>(f);
}

namespace {

// Prefers a float format because the samples are floats already. Otherwise it takes the encoder's
// first listed format, which fillFrame converts to, and a codec without a list gets planar float.
AVSampleFormat pickFormat(const AVCodec* codec) {
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_FLTP;
  for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) return *f;
  }
  return codec->sample_fmts[0];
}

void fillFrame(AVFrame* frame, const Signal& s, std::int64_t from, int n) {
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  for (int i = 0; i < frame->nb_samples; ++i) {
    for (int c = 0; c < s.channels; ++c) {
      // Past the n real frames the signal is not read, and the rest of a fixed-size frame is
      // filled with silence.
      const float v = i < n ? s.samples[static_cast<std::size_t>((from + i) * s.channels + c)] : 0.0f;
      // Planar formats have one plane per channel. Frame 5 of the right channel is index 5 in
      // plane 1, but index 11 in plane 0 when stereo is interleaved.
      const int index = planar ? i : i * s.channels + c;
      std::uint8_t* plane = frame->extended_data[planar ? c : 0];
      switch (fmt) {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(plane)[index] = v; break;
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
          reinterpret_cast<std::int16_t*>(plane)[index] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
          break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
          // The factor lies just below 2^31, so even a full-scale sample fits into 32 bits.
          reinterpret_cast<std::int32_t*>(plane)[index] =
              static_cast<std::int32_t>(std::llround(std::clamp(v, -1.0f, 1.0f) * 2147483520.0));
          break;
        default: break;
      }
    }
  }
}

}  // namespace

bool encodeFile(const std::string& path, const Signal& signal, const char* container, const char* codecName,
                std::int64_t bitRate, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
  if (!codec) return fail(std::string("no encoder ") + codecName);
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, container, path.c_str()) < 0 || !oc) return fail("no muxer");
  AVStream* stream = avformat_new_stream(oc, nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = signal.rate;
  av_channel_layout_default(&ctx->ch_layout, signal.channels);
  ctx->sample_fmt = pickFormat(codec);
  ctx->bit_rate = bitRate;
  ctx->time_base = {1, signal.rate};
  ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  // Such containers keep the codec's setup data in the file header, and the encoder must know this
  // before it is opened.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // From here each step runs only if the earlier ones succeeded, and a failure falls through to
  // the shared cleanup at the end.
  bool ok = avcodec_open2(ctx, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, ctx) >= 0;
  stream->time_base = ctx->time_base;
  ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(oc, nullptr) >= 0;
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&]() {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      // avformat_write_header may replace the stream's time base, so timestamps are converted from
      // the encoder's units for each packet.
      av_packet_rescale_ts(pkt, ctx->time_base, stream->time_base);
      pkt->stream_index = stream->index;
      av_interleaved_write_frame(oc, pkt);
    }
  };
  if (ok) {
    const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    const int frameSize = ctx->frame_size > 0 && !variable ? ctx->frame_size : 1024;
    // Decides whether the last frame may be short. With frames of 1152, a signal of 88200 takes 76
    // full ones and leaves 648, which are sent as they are or padded to 1152.
    const bool smallLast = variable || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    for (std::int64_t from = 0; from < signal.frames() && ok; from += frameSize) {
      const int n = static_cast<int>(std::min<std::int64_t>(frameSize, signal.frames() - from));
      AVFrame* frame = av_frame_alloc();
      frame->nb_samples = smallLast ? n : frameSize;
      frame->format = ctx->sample_fmt;
      frame->sample_rate = ctx->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
      ok = av_frame_get_buffer(frame, 0) >= 0;
      if (ok) {
        fillFrame(frame, signal, from, n);
        // The time base is one over the sample rate, so the frame index is the timestamp.
        frame->pts = from;
        ok = avcodec_send_frame(ctx, frame) >= 0;
        // Emptying the encoder after each frame keeps it ready to accept the next.
        drain();
      }
      av_frame_free(&frame);
    }
    // A null frame tells the encoder to release what it still holds back. Without it the end of
    // the sound would be missing, and the trailer must come after those packets.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_write_trailer(oc);
  }
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok ? true : fail(std::string("encoding with ") + codecName + " failed");
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-audio-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string. If it fails, the
  // path stays empty and the destructor removes nothing.
  if (char* made = mkdtemp(pattern.data())) _path = made;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  if (!_path.empty()) std::filesystem::remove_all(_path, ec);
}

// Finds the largest jump between neighbouring frames of one channel, which is how a click shows.
// Both frames lie inside the window, so a jump into its first frame is not counted.
double maxStep(const std::vector<float>& stereo, int channel, std::size_t fromFrame, std::size_t toFrame) {
  toFrame = std::min(toFrame, stereo.size() / 2);
  double worst = 0;
  for (std::size_t i = fromFrame + 1; i < toFrame; ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(stereo[2 * i + channel]) - stereo[2 * (i - 1) + channel]));
  }
  return worst;
}

double rms(const std::vector<float>& stereo, int channel, std::size_t fromFrame, std::size_t toFrame) {
  toFrame = std::min(toFrame, stereo.size() / 2);
  // An empty window returns 0 here, before the unsigned subtraction could wrap or the division
  // meet zero.
  if (toFrame <= fromFrame) return 0;
  double sum = 0;
  for (std::size_t i = fromFrame; i < toFrame; ++i) sum += static_cast<double>(stereo[2 * i + channel]) * stereo[2 * i + channel];
  return std::sqrt(sum / static_cast<double>(toFrame - fromFrame));
}

double peak(const std::vector<float>& stereo, std::size_t fromFrame, std::size_t toFrame) {
  toFrame = std::min(toFrame, stereo.size() / 2);
  double p = 0;
  // Walks over samples instead of frames, so both channels count.
  for (std::size_t i = 2 * fromFrame; i < 2 * toFrame; ++i) p = std::max(p, static_cast<double>(std::abs(stereo[i])));
  return p;
}

// With the default threshold of 0, only frames that are exactly zero on both channels count as
// silent.
std::size_t nonSilentFrames(const std::vector<float>& stereo, float threshold) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    if (std::abs(stereo[i]) > threshold || std::abs(stereo[i + 1]) > threshold) ++n;
  }
  return n;
}

}  // namespace corvane::audiotest
