/*
 * Works out what a cue's stored fields mean in use: whether older audio-module parameters become
 * sound-mirror ones, which volume applies, which kinds a command may target and which automatic
 * colour it gets. Both migration overloads share one helper whose null result means there is
 * nothing to do, so the caller's record or fields stay as they are. The colour path feeds UTF-16
 * units from forEachUtf16Unit into a running hash that picks a palette entry.
 */
#include "app/models/cue_rules.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "app/models/simple_cue.h"

namespace corvane {

namespace {

constexpr std::string_view kRemovedAudioModuleKeys[] = {
    "audioModuleEnabled", "audioModuleSlot", "moduleControlId", "module_control_id",
    "moduleIndex",        "module_index",    "soundMirrorRev",
};

// Calls fn with each UTF-16 code unit of a UTF-8 text; a malformed sequence counts as U+FFFD,
// as it would after the text had been through the JSON writer.
template <class Fn>
void forEachUtf16Unit(std::string_view text, Fn&& fn) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    std::uint32_t min = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, min = 0x10000;
    } else {
      len = 0;
    }
    if (len > 1) {
      bool ok = i + len <= n;
      for (std::size_t k = 1; ok && k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
          ok = false;
        else
          cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      // The min test refuses overlong forms: C0 80 decodes to 0, below 0x80. After a refusal len
      // is 1, so decoding resumes at the very next byte and a cut-off E2 82 gives two U+FFFD
      // units.
      if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        len = 1;
      }
    } else if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves v = 0xF600, giving 0xD83D and then 0xDE00.
      const std::uint32_t v = cp - 0x10000;
      fn(0xD800 + (v >> 10));
      fn(0xDC00 + (v & 0x3FF));
    } else {
      fn(cp);
    }
    i += len;
  }
}

}  // namespace

namespace {

// The parameters an audio cue has once its older module routing is dropped, or none when
// there is nothing to drop.
std::shared_ptr<const Json> migratedAudioModuleParams(CueType type, const Json* params) {
  if (type != CueType::audio || !params || !params->is_object()) return nullptr;
  const auto it = params->find("audioModuleEnabled");
  // Only the boolean true starts a migration; with false or a number here, the other module keys
  // stay too.
  if (it == params->end() || !it->is_boolean() || !it->get<bool>()) return nullptr;

  // The source is const, so the edits go to a copy. The enabling key is among those erased, which
  // makes a second migration find nothing to do.
  Json migrated = *params;
  migrated["soundMirrorEnabled"] = true;
  for (const auto key : kRemovedAudioModuleKeys) migrated.erase(std::string(key));
  return std::make_shared<const Json>(std::move(migrated));
}

}  // namespace

SimpleCue migrateAudioModuleParams(const SimpleCue& cue) {
  auto migrated = migratedAudioModuleParams(cue.type(), cue.moduleParams());
  if (!migrated) return cue;
  SimpleCue::Changes changes;
  changes.moduleParams = std::move(migrated);
  return cue.copyWith(changes);
}

void migrateAudioModuleParams(SimpleCue::Fields& fields) {
  if (auto migrated = migratedAudioModuleParams(fields.type, fields.moduleParams.get())) {
    fields.moduleParams = std::move(migrated);
  }
}

double effectiveCueVolume(const SimpleCue& cue, double showVolume, double speechVolume) {
  const auto& preset = cue.volumePreset();
  if (preset && *preset == "show") return showVolume;
  if (preset && *preset == "speech") return speechVolume;
  // A preset with another name also ends up here.
  return cue.volume();
}

bool isValidCommandTarget(CueType commandType, CueType targetType) {
  switch (commandType) {
    case CueType::stop:
    case CueType::stopPlay:
      return targetType == CueType::audio || targetType == CueType::pluma || targetType == CueType::servo ||
             targetType == CueType::light;
    case CueType::pause:
    case CueType::goto_:
    case CueType::volume:
      return targetType == CueType::audio;
    // Kinds not listed above accept every target.
    default:
      return true;
  }
}

std::uint32_t autoColor(const SimpleCue& cue) {
  const std::string& source = cue.id().empty() ? cue.path() : cue.id();
  std::uint64_t h = 0;
  // Masking to 31 bits at each step keeps h * 31 + unit well inside 64 bits. For "ab": 97, then 97
  // * 31 + 98 = 3105, and 3105 % 16 picks entry 1.
  forEachUtf16Unit(source, [&h](std::uint32_t unit) { h = (h * 31 + unit) & 0x7FFFFFFF; });
  return kAutoColorPalette[h % kAutoColorPalette.size()];
}

}  // namespace corvane
