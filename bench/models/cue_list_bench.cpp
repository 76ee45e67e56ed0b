// A playlist's cue list of 10,000 cues: reading it into cues and writing it back, against
// nlohmann's own parse and dump of the same bytes. Bytes per second are counted over real time:
// the stored-list reader cuts a long list into parts for the worker pool, and the main
// thread's CPU time leaves their work out.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/models/simple_cue.h"

using namespace corvane;

namespace {

// Also the length that the checked readers must return, so one that loses cues fails instead of
// looking fast.
constexpr int kCues = 10'000;

// Each field follows from the index alone, so two calls give equal lists and the texts made from
// them can be compared.
std::vector<SimpleCue> makeCues() {
  std::vector<SimpleCue> cues;
  cues.reserve(kCues);
  // Three of the eight kinds are audio, which makes 3750 of the 10,000 cues; the kinds start again
  // at cue 8.
  const CueType kinds[] = {CueType::audio, CueType::audio, CueType::audio,    CueType::stop,
                           CueType::wait,  CueType::servo, CueType::stopPlay, CueType::actDivider};
  for (int i = 0; i < kCues; ++i) {
    SimpleCue::Fields f;
    f.id = "cue_" + std::to_string(1'700'000'000'000'000LL + i) + "_" + std::to_string(i);
    f.type = kinds[i % 8];
    f.title = "Cue number " + std::to_string(i) + " — Acção";
    // Two subtitles in three are empty; cue 300 gets "Ato 3".
    f.subtitle = i % 3 ? "" : "Ato " + std::to_string(i / 100);
    f.path = f.type == CueType::audio ? "media/track_" + std::to_string(i) + ".mp3" : "";
    // Quarters and halves are exact in binary and short in text, while the 123.456 of endAt is not
    // exact, so the number conversion meets both sorts.
    f.volume = 0.25 + (i % 4) * 0.25;
    f.balance = i % 5 == 0 ? -0.25 : 0.0;
    f.fadeIn = (i % 7) * 0.5;
    f.fadeOut = 1.0;
    f.endAt = i % 2 ? 123.456 : 0.0;
    f.delayMs = (i % 10) * 100;
    if (f.type == CueType::stop || f.type == CueType::stopPlay) f.targetIds = {"cue_a", "cue_b"};
    if (f.type == CueType::servo) {
      // Parsed anew for each of the 1250 servo cues, so no two of them share a tree.
      f.moduleParams = std::make_shared<const Json>(*json::parse(
          R"({"moduleIndex":2,"pin":3,"steps":[{"angle":90,"speed":50,"holdMs":500},{"angle":0,"speed":80,"holdMs":0}]})"));
    }
    if (i % 11 == 0) f.tags = {"corvane:hidden"};
    if (i % 13 == 0) f.colorValue = 0xFF448AFF;
    cues.emplace_back(std::move(f));
  }
  return cues;
}

const std::string& playlistBytes() {
  // Built on the first call and kept, so the reference stays valid. The cases call this before
  // their loops, which keeps the building out of their times.
  static const std::string bytes = json::dump(SimpleCue::listToJson(makeCues()));
  return bytes;
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& bytes = playlistBytes();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_CueListParse(benchmark::State& state) {
  const auto& bytes = playlistBytes();
  for (auto _ : state) {
    // Two steps, text to tree and tree to cues; BM_CueListBuildOnly times the second alone.
    auto cues = SimpleCue::listFromJson(*json::parse(bytes));
    if (!cues || cues.value().size() != kCues) state.SkipWithError("cue list did not read");
    benchmark::DoNotOptimize(cues);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_CueListParseDirect(benchmark::State& state) {
  const auto& bytes = playlistBytes();
  for (auto _ : state) {
    // Takes the text in one call, with no tree passed through here, and is held to the same length
    // check as the case above.
    auto cues = SimpleCue::parseList(bytes);
    if (!cues || cues.value().size() != kCues) state.SkipWithError("cue list did not read");
    benchmark::DoNotOptimize(cues);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The same text by the stored-list rules, as a playlist file is read.
void BM_CueListReadStored(benchmark::State& state) {
  const auto& bytes = playlistBytes();
  for (auto _ : state) {
    auto list = SimpleCue::readStoredList(bytes);
    // A failure shows in the fault field beside the cues, not as an empty result, so both are
    // tested.
    if (list.fault || list.cues.size() != kCues) state.SkipWithError("cue list did not read");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_CueListBuildOnly(benchmark::State& state) {
  // Parsed once outside the loop and const, so each round builds from the same untouched tree.
  const Json parsed = Json::parse(playlistBytes());
  for (auto _ : state) benchmark::DoNotOptimize(SimpleCue::listFromJson(parsed));
}

void BM_NlohmannDump(benchmark::State& state) {
  const Json parsed = Json::parse(playlistBytes());
  for (auto _ : state) benchmark::DoNotOptimize(json::dump(parsed));
}

void BM_CueListSerialise(benchmark::State& state) {
  const auto cues = SimpleCue::listFromJson(Json::parse(playlistBytes())).value();
  for (auto _ : state) {
    auto bytes = json::dump(SimpleCue::listToJson(cues));
    // Comparing lengths costs next to nothing in the timed loop, but would miss a change that
    // keeps the size.
    if (bytes.size() != playlistBytes().size()) state.SkipWithError("bytes differ");
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_CueListDumpList(benchmark::State& state) {
  const auto cues = SimpleCue::listFromJson(Json::parse(playlistBytes())).value();
  for (auto _ : state) {
    auto bytes = SimpleCue::dumpList(cues);
    // Compares the whole text, within the timed part: dumpList must give byte for byte what
    // listToJson and json::dump give.
    if (bytes != playlistBytes()) state.SkipWithError("bytes differ");
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace

BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CueListParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CueListParseDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CueListReadStored)->Unit(benchmark::kMillisecond)->UseRealTime();
// The cases from here on report no bytes per second and keep the library's default of timing by
// the main thread's CPU.
BENCHMARK(BM_CueListBuildOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueListSerialise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueListDumpList)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
