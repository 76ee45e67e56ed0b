/*
 * Turns a sound file into interleaved float samples in two independent ways: a hand-written walk
 * over RIFF chunks for 16-bit PCM, and libavformat with libavcodec for other formats. In the
 * second, packets go to the decoder, its frames through a converter that changes only the sample
 * format, and the result is appended to one growing vector. Both ways report failure as an empty
 * optional plus a message, and the library objects are held by owners that free them on every
 * return.
 */
#include "tests/assets/decoded_sound.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace corvane::testing {
namespace {

// Reads little-endian bytes whatever the host's byte order or the pointer's alignment: 80 BB 00 00
// gives 0xBB80, 48000. The top byte is cast first because as a plain int a value from 0x80 up
// would not fit after the shift by 24.
uint32_t u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t u16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Lets each failure be a single return statement; a null `error` just drops the message.
std::optional<DecodedSound> failWith(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

}  // namespace

std::optional<DecodedSound> readWav16(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return failWith(error, "cannot open " + path);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return failWith(error, "not a RIFF/WAVE file");
  }
  DecodedSound sound;
  int bits = 0;
  bool haveFormat = false;
  // A chunk is a 4-byte id, a 4-byte size and the body. The condition keeps the header readable,
  // and fewer than 8 leftover bytes end the walk.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(&bytes[at + 4]);
    const size_t body = at + 8;
    // Compared by subtraction, which cannot go below zero since the header fits; adding an
    // untested size to `body` could overflow where size_t has 32 bits.
    if (size > bytes.size() - body) return failWith(error, "chunk runs past the end of the file");
    // The fields read reach up to byte 16 of the body. A shorter "fmt " chunk is passed over like
    // an unknown one, and the data chunk is then refused for want of a format.
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      if (u16(&bytes[body]) != 1) return failWith(error, "not PCM");
      sound.channels = u16(&bytes[body + 2]);
      sound.sampleRate = static_cast<int>(u32(&bytes[body + 4]));
      bits = u16(&bytes[body + 14]);
      haveFormat = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      if (!haveFormat || bits != 16 || sound.channels < 1) return failWith(error, "data before a 16-bit PCM format");
      sound.samples.reserve(size / 2);
      // An odd last byte is ignored. Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to
      // just under 1.0.
      for (size_t i = 0; i + 1 < size; i += 2) {
        sound.samples.push_back(static_cast<float>(static_cast<int16_t>(u16(&bytes[body + i]))) / 32768.0f);
      }
      return sound;
    }
    // RIFF pads odd bodies to an even length without counting the pad: a body at 20 with size 5
    // puts the next header at 26.
    at = body + size + (size & 1);
  }
  return failWith(error, "no data chunk");
}

namespace {
// The libav free functions take the address of a pointer and null it, so these deleters pass the
// address of their own copy.
struct InputDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrDeleter {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
}  // namespace

std::optional<DecodedSound> decodeWithFfmpeg(const std::string& path, std::string* error) {
  // The MP3 demuxer warns that trimmed samples carry no timestamps: true, and not a fault here.
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* rawInput = nullptr;
  if (avformat_open_input(&rawInput, path.c_str(), nullptr, nullptr) < 0) return failWith(error, "cannot open " + path);
  std::unique_ptr<AVFormatContext, InputDeleter> input(rawInput);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return failWith(error, "no stream info");
  const AVCodec* codec = nullptr;
  const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (streamIndex < 0 || !codec) return failWith(error, "no audio stream");
  std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[streamIndex]->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return failWith(error, "cannot open the decoder");
  }

  DecodedSound sound;
  sound.sampleRate = decoder->sample_rate;
  sound.channels = decoder->ch_layout.nb_channels;
  SwrContext* rawSwr = nullptr;
  // Rate and channel layout are the same on both sides, so nothing is resampled and the frame
  // count stays the decoder's; planar or integer samples become interleaved floats.
  if (swr_alloc_set_opts2(&rawSwr, &decoder->ch_layout, AV_SAMPLE_FMT_FLT, decoder->sample_rate, &decoder->ch_layout,
                          decoder->sample_fmt, decoder->sample_rate, 0, nullptr) < 0) {
    return failWith(error, "cannot set up the converter");
  }
  std::unique_ptr<SwrContext, SwrDeleter> swr(rawSwr);
  if (swr_init(swr.get()) < 0) return failWith(error, "cannot start the converter");

  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  // Takes every frame the decoder has ready. EAGAIN (it wants more input) and EOF (it is flushed)
  // are the normal ends; any other code is a failure.
  auto drain = [&]() -> bool {
    int rc;
    while ((rc = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
      // The capacity is an upper bound, so the vector grows first and is then cut to what was
      // converted. The output pointer is taken after the resize, which may move the samples.
      const int capacity = swr_get_out_samples(swr.get(), frame->nb_samples);
      const size_t offset = sound.samples.size();
      sound.samples.resize(offset + static_cast<size_t>(capacity) * sound.channels);
      auto* out = reinterpret_cast<uint8_t*>(sound.samples.data() + offset);
      const int converted =
          swr_convert(swr.get(), &out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (converted < 0) return false;
      sound.samples.resize(offset + static_cast<size_t>(converted) * sound.channels);
      av_frame_unref(frame.get());
    }
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const bool ours = packet->stream_index == streamIndex;
    const int rc = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
    // Released before the result is looked at, so the packet is empty for the next read and for
    // the failure return, also when it belonged to another stream.
    av_packet_unref(packet.get());
    if (rc < 0 || !drain()) return failWith(error, "decoding failed");
  }
  // A null packet tells the decoder that input has ended, so it hands out the frames it still held
  // back; without it the tail of the sound would be missing.
  if (avcodec_send_packet(decoder.get(), nullptr) < 0 || !drain()) return failWith(error, "decoding failed at the end");
  return sound;
}

}  // namespace corvane::testing
