// Writes the demonstration sounds into the folder given on the command line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" {
#include <libavutil/log.h>
}

#include "tools/asset_synth/ambient_loop.h"
#include "tools/asset_synth/demo_sound_settings.h"
#include "tools/asset_synth/impact_chimes.h"
#include "tools/asset_synth/mp3_encoder.h"
#include "tools/asset_synth/opening_sting.h"
#include "tools/asset_synth/sound_shaping.h"
#include "tools/asset_synth/wav_writer.h"

using namespace corvane::assets;

namespace {

// The figures describe the rendered buffer, so for the MP3 they are those of the encoder's source
// and the decoded peak can differ.
void report(const char* name, const StereoBuffer& buffer) {
  std::printf("asset_synth: %s %.3f s, RMS %.1f dBFS, peak %.1f dBFS\n", name,
              static_cast<double>(buffer.frames()) / kSampleRate, shaping::rmsDbfs(buffer), shaping::peakDbfs(buffer));
}

// Returns false so that a caller can log the reason and leave in one statement.
bool fail(const std::string& message) {
  std::fprintf(stderr, "asset_synth: %s\n", message.c_str());
  return false;
}

// Renders, reports and writes one sound at a time, each in its own block so that its buffer is
// freed before the next is rendered. The first failure ends the run, and sounds already written
// stay in the folder.
bool writeAll(const std::filesystem::path& folder) {
  std::string error;
  {
    const StereoBuffer loop = renderAmbientLoop();
    report(kLoopFileName, loop);
    const Mp3Options options{.sampleRate = kSampleRate, .bitRate = kMp3BitRate, .seamlessLoop = true};
    if (!encodeMp3((folder / kLoopFileName).string(), loop, options, &error)) return fail(error);
  }
  {
    const StereoBuffer sting = renderOpeningSting();
    report(kStingFileName, sting);
    if (!writeWav16((folder / kStingFileName).string(), sting, kSampleRate, 0x5EED0001u, &error)) return fail(error);
  }
  {
    const StereoBuffer chimes = renderImpactChimes();
    report(kChimesFileName, chimes);
    if (!writeWav16((folder / kChimesFileName).string(), chimes, kSampleRate, 0x5EED0002u, &error)) {
      return fail(error);
    }
  }
  return true;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when the folder or a sound fails, and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const std::filesystem::path folder(argv[1]);
  std::error_code ec;
  // A folder that already exists is no error here, so the tool can run again over its own output.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "asset_synth: cannot create %s: %s\n", folder.string().c_str(), ec.message().c_str());
    return 1;
  }
  return writeAll(folder) ? 0 : 1;
}
