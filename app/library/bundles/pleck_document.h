#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/library/bundles/amf3_reader.h"
#include "app/models/simple_cue.h"

namespace corvane {

struct PleckTrack {
  std::int64_t id = 0;
  std::string name;
  std::string fileNativePath;  // normalised by Windows rules
  double sourceVolume = 0;     // 0 to 100
  double volume = 0;           // 0 to 1
  double fadeIn = 0;           // seconds, 0 to 10
  double fadeOut = 0;
  bool loop = false;
};

struct PleckMediaMatches {
  std::map<std::string, std::string> matched;  // track path -> picked file
  std::set<std::string> ambiguous;
  std::set<std::string> missing;
};

// A repertoire file of The Pleck, validated strictly, and its conversion to cues.
class PleckDocument {
 public:
  static constexpr std::size_t kMaxFileBytes = 8'388'608;
  static constexpr std::size_t kMaxTracks = 10'000;

  // Throws PleckImportException with its short code.
  static PleckDocument parse(std::string_view bytes, std::string_view fileName);

  const std::string& name() const { return _name; }
  const std::vector<PleckTrack>& tracks() const { return _tracks; }
  const std::string& sourceSha256() const { return _sourceSha256; }

  PleckMediaMatches matchMedia(const std::vector<std::string>& pickedPaths) const;
  std::vector<SimpleCue> toCues(const std::map<std::string, std::string>& mediaNames) const;
  Json toImportReport(const std::map<std::string, std::string>& mediaNames) const;
  int loopingTrackCount() const;

  static std::string pleckMediaFileName(const PleckTrack& track, std::size_t index);
  static std::string audioCueId(const PleckTrack& track, std::size_t index);

  // Windows path rules, used for the tracks' paths.
  static std::string normaliseWindowsPath(std::string_view path);
  static std::string windowsFileName(std::string_view path);

 private:
  std::string _name;
  std::vector<PleckTrack> _tracks;
  std::string _sourceSha256;
};

}  // namespace corvane
