/*
 * Encodes a stereo buffer to MP3 with libavcodec and libavformat so that a decoder honouring the
 * file's trim fields plays back exactly the buffer's frames. Samples pass from the buffer, with
 * wrapped context at both ends for a seamless loop, through the encoder into packets, and each
 * packet waits until the next arrives before it is muxed. That delay lets the final packet carry
 * the trailing trim, which depends on the total packet count. The work goes to a temporary file
 * that is renamed only after a complete write.
 */
#include "tools/asset_synth/mp3_encoder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace corvane::assets {
namespace {

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Closes the file only if it is still open: write() closes it itself on success, which nulls pb,
// while an early return leaves that to this deleter.
struct OutputDeleter {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct CodecDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// The LAME tag keeps delay and padding in 12 bits each, and the decoder adds 529 samples of
// decoder delay to both.
constexpr int64_t kTagFieldMax = 4095;
constexpr int64_t kDecoderDelay = 528 + 1;
// Loop context: enough for the encoder's window and psychoacoustic state to settle.
constexpr size_t kLoopLeadIn = 1728;
constexpr size_t kLoopLeadOut = 1728;

// Reuses side data the encoder attached, or adds a zeroed block of ten bytes. Both counts are
// stored low byte first whatever the host's order: 2833 (0x0B11) becomes 11 0B 00 00.
void setSkipSamples(AVPacket* packet, uint32_t start, uint32_t end) {
  size_t size = 0;
  uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
  if (!data || size < 10) {
    data = av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
    if (!data) return;
    std::fill(data, data + 10, uint8_t{0});
  }
  for (int i = 0; i < 4; ++i) {
    data[i] = static_cast<uint8_t>(start >> (8 * i));
    data[4 + i] = static_cast<uint8_t>(end >> (8 * i));
  }
}

uint32_t skipStart(AVPacket* packet) {
  size_t size = 0;
  const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
  if (!data || size < 10) return 0;
  // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
  // bit.
  return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

// Serves for one write() call, because the packet count and the held state are never reset. It
// keeps a reference to the buffer, which must outlive it.
class Mp3Writer {
 public:
  Mp3Writer(const StereoBuffer& buffer, const Mp3Options& options)
      : _buffer(buffer),
        _sampleRate(options.sampleRate),
        _bitRate(options.bitRate),
        _leadIn(options.seamlessLoop ? kLoopLeadIn : 0),
        _leadOut(options.seamlessLoop ? kLoopLeadOut : 0) {}

  // On failure returns the reason; the caller removes the partial file.
  std::string write(const std::string& path) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) return "libavcodec was built without the libmp3lame encoder";

    AVFormatContext* rawOutput = nullptr;
    // The format is named outright because the path ends in .tmp, from which no muxer could be
    // guessed.
    int rc = avformat_alloc_output_context2(&rawOutput, nullptr, "mp3", path.c_str());
    if (rc < 0 || !rawOutput) return "no mp3 muxer: " + avError(rc);
    _output.reset(rawOutput);
    _output->flags |= AVFMT_FLAG_BITEXACT;

    AVStream* stream = avformat_new_stream(_output.get(), nullptr);
    _codec.reset(avcodec_alloc_context3(codec));
    if (!stream || !_codec) return "out of memory";
    _codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    _codec->sample_rate = _sampleRate;
    _codec->bit_rate = _bitRate;
    // One tick per sample frame, so a frame's pts is simply its position in the input.
    _codec->time_base = AVRational{1, _sampleRate};
    _codec->flags |= AV_CODEC_FLAG_BITEXACT;
    av_channel_layout_default(&_codec->ch_layout, 2);
    if ((rc = avcodec_open2(_codec.get(), codec, nullptr)) < 0) return "cannot open the encoder: " + avError(rc);
    if ((rc = avcodec_parameters_from_context(stream->codecpar, _codec.get())) < 0) return avError(rc);
    stream->time_base = _codec->time_base;
    _stream = stream;

    if ((rc = avio_open(&_output->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return "cannot open " + path;
    if ((rc = avformat_write_header(_output.get(), nullptr)) < 0) return "cannot write the header: " + avError(rc);

    _packet.reset(av_packet_alloc());
    _held.reset(av_packet_alloc());
    _frame.reset(av_frame_alloc());
    if (!_packet || !_held || !_frame) return "out of memory";
    if (_codec->frame_size <= 0) return "the encoder reports no frame size";
    const int frameSize = _codec->frame_size;
    _frame->format = AV_SAMPLE_FMT_FLTP;
    _frame->sample_rate = _sampleRate;
    _frame->nb_samples = frameSize;
    if ((rc = av_channel_layout_copy(&_frame->ch_layout, &_codec->ch_layout)) < 0) return avError(rc);
    if ((rc = av_frame_get_buffer(_frame.get(), 0)) < 0) return avError(rc);

    // Must come before the loop, since sourceFrame() takes a remainder by the frame count.
    if (_buffer.frames() == 0) return "nothing to encode";
    const size_t total = _leadIn + _buffer.frames() + _leadOut;
    for (size_t position = 0; position < total; position += static_cast<size_t>(frameSize)) {
      // The encoder may still hold a reference to the previous frame's samples; this gives the
      // frame its own buffer before they are overwritten.
      if ((rc = av_frame_make_writable(_frame.get())) < 0) return avError(rc);
      const size_t count = std::min(static_cast<size_t>(frameSize), total - position);
      auto* left = reinterpret_cast<float*>(_frame->data[0]);
      auto* right = reinterpret_cast<float*>(_frame->data[1]);
      for (size_t i = 0; i < count; ++i) {
        const size_t source = sourceFrame(position + i);
        left[i] = static_cast<float>(_buffer.left[source]);
        right[i] = static_cast<float>(_buffer.right[source]);
      }
      // The encoder takes a short last frame; the trailing trim accounts for it.
      _frame->nb_samples = static_cast<int>(count);
      _frame->pts = static_cast<int64_t>(position);
      if (std::string failure = send(_frame.get()); !failure.empty()) return failure;
    }
    // A null frame drains the encoder. Only then is the held packet known to be the last.
    if (std::string failure = send(nullptr); !failure.empty()) return failure;
    if (std::string failure = writeLastPacket(); !failure.empty()) return failure;
    // The muxer completes its header tag here, so the file must still be open.
    if ((rc = av_write_trailer(_output.get())) < 0) return "cannot finish the file: " + avError(rc);
    // Closed explicitly, not left to the deleter, so that an error in flushing the last bytes is
    // reported.
    if ((rc = avio_closep(&_output->pb)) < 0) return "cannot close " + path + ": " + avError(rc);
    return {};
  }

 private:
  // The lead-in is the loop's tail, the lead-out its head.
  size_t sourceFrame(size_t input) const {
    const size_t n = _buffer.frames();
    // With 1,440,000 frames and a lead-in of 1728, input 0 reads frame 1,438,272, input 1728 reads
    // frame 0, and input 1,441,728 wraps to frame 0 again. The inner remainder keeps the unsigned
    // subtraction from going below zero when the buffer is shorter than the lead-in: with 1000
    // frames, input 0 reads frame 272.
    return (input + n - _leadIn % n) % n;
  }

  std::string send(AVFrame* frame) {
    int rc = avcodec_send_frame(_codec.get(), frame);
    if (rc < 0) return "encoding failed: " + avError(rc);
    while ((rc = avcodec_receive_packet(_codec.get(), _packet.get())) >= 0) {
      // One packet is held back: only the last one carries the trailing trim, and which one
      // is last is known only when the encoder is drained.
      if (_holding) {
        if (std::string failure = writePacket(_held.get(), false); !failure.empty()) return failure;
      }
      av_packet_move_ref(_held.get(), _packet.get());
      _holding = true;
    }
    // EAGAIN means the encoder wants more input and EOF that it is drained; both end the loop
    // normally.
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return "encoding failed: " + avError(rc);
    return {};
  }

  // The muxer copies the first packet's leading trim and the last packet's trailing trim into
  // the LAME tag (each less the decoder's own delay).
  std::string writePacket(AVPacket* packet, bool last) {
    const bool first = _packetsWritten == 0;
    if (first) {
      // Takes the larger of the delay attached to the packet and the one the codec reports; a
      // packet without side data counts as 0.
      const uint32_t encoderDelay =
          std::max<uint32_t>(skipStart(packet), static_cast<uint32_t>(_codec->initial_padding));
      _startTrim = static_cast<int64_t>(encoderDelay) + static_cast<int64_t>(_leadIn);
    }
    if (first || last) {
      // Exactly buffer.frames() frames remain between the two trims.
      const int64_t startField = _startTrim - kDecoderDelay;
      // This packet isn't counted yet, hence the + 1. For example, 1254 packets of 1152 samples
      // hold 1,444,608; with a start trim of 2833 the start field is 2304, and 1,440,000 frames
      // leave an end field of 2304. The packet then carries 2304 - 529 = 1775, and 1,444,608 -
      // 2833 - 1775 is 1,440,000 again.
      const int64_t endField =
          (_packetsWritten + 1) * _codec->frame_size - startField - static_cast<int64_t>(_buffer.frames());
      // Checked on the last packet only, when the total is known. The lower bound on the end field
      // also keeps the unsigned value stored below from wrapping.
      if (last &&
          (startField < 0 || startField > kTagFieldMax || endField < kDecoderDelay || endField > kTagFieldMax)) {
        return "the trims (" + std::to_string(startField) + ", " + std::to_string(endField) +
               ") do not fit the MP3 header";
      }
      setSkipSamples(packet, first ? static_cast<uint32_t>(_startTrim) : 0,
                     last ? static_cast<uint32_t>(endField - kDecoderDelay) : 0);
    }
    // Writing the header may have changed the stream's time base, so it can differ from the
    // codec's.
    av_packet_rescale_ts(packet, _codec->time_base, _stream->time_base);
    packet->stream_index = _stream->index;
    ++_packetsWritten;
    const int rc = av_interleaved_write_frame(_output.get(), packet);
    if (rc < 0) return "cannot write: " + avError(rc);
    return {};
  }

  std::string writeLastPacket() {
    if (!_holding) return "the encoder produced no audio";
    _holding = false;
    return writePacket(_held.get(), true);
  }

  const StereoBuffer& _buffer;
  int _sampleRate;
  int _bitRate;
  size_t _leadIn;
  size_t _leadOut;
  std::unique_ptr<AVPacket, PacketDeleter> _held;
  bool _holding = false;
  int64_t _packetsWritten = 0;
  // Set by the first packet and needed again for the last one's trailing trim.
  int64_t _startTrim = 0;
  std::unique_ptr<AVFormatContext, OutputDeleter> _output;
  std::unique_ptr<AVCodecContext, CodecDeleter> _codec;
  std::unique_ptr<AVFrame, FrameDeleter> _frame;
  std::unique_ptr<AVPacket, PacketDeleter> _packet;
  // Owned by the format context in _output, so it is not freed separately.
  AVStream* _stream = nullptr;
};

}  // namespace

// Returns false with the reason in error, which may be null. A failed encode removes the temporary
// file and leaves any earlier file at path as it was.
bool encodeMp3(const std::string& path, const StereoBuffer& buffer, const Mp3Options& options, std::string* error) {
  const std::string temporary = path + ".tmp";
  std::string failure;
  {
    // The block ends the writer's life, and so closes the file even after a failure, before it is
    // renamed or removed.
    Mp3Writer writer(buffer, options);
    failure = writer.write(temporary);
  }
  if (failure.empty()) {
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) failure = "cannot rename " + temporary + ": " + ec.message();
  }
  if (!failure.empty()) {
    std::remove(temporary.c_str());
    if (error) *error = failure;
    return false;
  }
  return true;
}

}  // namespace corvane::assets
