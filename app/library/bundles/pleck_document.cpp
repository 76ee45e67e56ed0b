/*
 * Turns the bytes of an AMF3 sound list into playlist cues and an import report. parse checks the
 * input first and gives back a document only when each track has passed, so the other methods work
 * on bounded numbers and normalised paths. matchMedia then pairs the tracks' paths with picked
 * files, while toCues and toImportReport take a map from those same paths to media file names.
 * Both derive cue ids from a track's id and its position, so the tracks must keep their parsed
 * order for cues and report to agree.
 */
#include "app/library/bundles/pleck_document.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/library/bundles/sha256.h"

namespace corvane {

namespace {

bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A number within [lo, hi], finite, checked before any conversion.
std::optional<double> boundedNumber(const Amf3Value* v, double lo, double hi) {
  // A missing member, a wrong type, NaN and an infinity all give nullopt, so parse needs one check
  // per field. Both bounds are allowed values.
  if (!v || !v->isNumber()) return std::nullopt;
  const double d = v->asDouble();
  if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
  return d;
}

std::string_view fileNamePart(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool isAbsoluteWindows(const std::string& p) {
  if (!p.empty() && p[0] == '\\') return true;
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '\\';
}

// The byte offsets at which each code point of a valid UTF-8 text starts.
std::vector<std::size_t> codePointStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

}  // namespace

// Works on the text alone, so the result does not depend on the path rules of the platform it runs
// on. "C:/a/./b/../c.mp3" becomes "C:\a\c.mp3". A trailing separator is lost except at a bare
// root, and an empty path gives ".".
std::string PleckDocument::normaliseWindowsPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  std::string prefix;
  std::size_t i = 0;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    prefix = p.substr(0, 2);
    i = 2;
  }
  bool rooted = false;
  if (i < p.size() && p[i] == '\\') {
    rooted = true;
    // A network path keeps its two leading separators so the check below can see it.
    if (prefix.empty() && p.size() > 1 && p[1] == '\\') prefix = "\\";
  }
  std::vector<std::string> parts;
  std::size_t start = i;
  // Runs one past the end so that the last part, which no separator follows, is handled too.
  for (std::size_t j = i; j <= p.size(); ++j) {
    if (j == p.size() || p[j] == '\\') {
      std::string part = p.substr(start, j - start);
      start = j + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        // ".." removes the part before it. At a root there is nothing above, so it is dropped,
        // while a relative path keeps it: "..\a" stays "..\a".
        if (!parts.empty() && parts.back() != "..") {
          parts.pop_back();
        } else if (!rooted) {
          parts.push_back(part);
        }
        continue;
      }
      parts.push_back(std::move(part));
    }
  }
  std::string out = prefix + (rooted ? "\\" : "");
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '\\';
    out += parts[k];
  }
  if (out.empty()) out = ".";
  return out;
}

std::string PleckDocument::windowsFileName(std::string_view path) { return std::string(fileNamePart(path)); }

PleckDocument PleckDocument::parse(std::string_view bytes, std::string_view fileName) {
  if (bytes.empty() || bytes.size() > kMaxFileBytes) throw PleckImportException("size");
  PleckDocument doc;
  try {
    Amf3Reader reader(bytes);
    const Amf3Value root = reader.readValue(0);
    if (reader.position() != reader.size()) throw PleckImportException("format");
    const Amf3Value* marker = reader.member(root, "__pleck");
    const Amf3Value* soundList = reader.member(root, "soundList");
    if (root.kind != Amf3Value::Kind::object || !marker || marker->kind != Amf3Value::Kind::text ||
        reader.text(*marker) != "thepleck2017" || !soundList || soundList->kind != Amf3Value::Kind::list) {
      throw PleckImportException("format");
    }
    const std::vector<Amf3Value>& entries = reader.list(*soundList);
    if (entries.empty() || entries.size() > kMaxTracks) throw PleckImportException("count");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Amf3Value& e = entries[i];
      // Tracks are named by zero-based position, so the third one fails as "track:2".
      const PleckImportException badTrack("track:" + std::to_string(i));
      if (e.kind != Amf3Value::Kind::object) throw badTrack;
      // Whole and at most 2^53, so the conversion below is exact and defined.
      std::optional<double> id = boundedNumber(reader.member(e, "id"), 0, 9007199254740992.0);
      if (!id || std::floor(*id) != *id) throw badTrack;
      const Amf3Value* name = reader.member(e, "name");
      if (!name || name->kind != Amf3Value::Kind::text) throw badTrack;
      const Amf3Value* path = reader.member(e, "fileNativePath");
      if (!path || path->kind != Amf3Value::Kind::text || reader.text(*path).empty()) throw badTrack;
      std::optional<double> volume = boundedNumber(reader.member(e, "volume"), 0, 100);
      if (!volume) throw badTrack;
      std::optional<double> fadeIn = boundedNumber(reader.member(e, "fadeInTime"), 0, 10);
      if (!fadeIn) throw badTrack;
      std::optional<double> fadeOut = boundedNumber(reader.member(e, "fadeOutTime"), 0, 10);
      if (!fadeOut) throw badTrack;
      const Amf3Value* loop = reader.member(e, "loop");
      if (!loop || loop->kind != Amf3Value::Kind::boolean) throw badTrack;

      const PleckImportException badPath("path:" + std::to_string(i));
      const std::string normal = normaliseWindowsPath(reader.text(*path));
      // After normalising, only a bare root such as "C:\" ends in a separator, and the text has at
      // least one character, so back() is defined.
      if (!isAbsoluteWindows(normal) || normal.rfind("\\\\", 0) == 0 || normal.back() == '\\') throw badPath;
      const std::string_view file = fileNamePart(normal);
      const std::size_t dot = file.rfind('.');
      if (dot == std::string_view::npos || lower(std::string(file.substr(dot))) != ".mp3") throw badPath;

      PleckTrack track;
      track.id = static_cast<std::int64_t>(*id);
      track.name = reader.text(*name);
      track.fileNativePath = normal;
      track.sourceVolume = *volume;
      // Cues use a scale of 0 to 1: a source volume of 75 becomes 0.75. The source value is kept
      // beside it for the report.
      track.volume = *volume / 100.0;
      track.fadeIn = *fadeIn;
      track.fadeOut = *fadeOut;
      track.loop = loop->boolean;
      doc._tracks.push_back(std::move(track));
    }
  } catch (const PleckImportException&) {
    // The specific code must get out unchanged, so this handler stands before the general one,
    // which turns other standard exceptions into "format".
    throw;
  } catch (const std::exception&) {
    throw PleckImportException("format");
  }
  std::string_view base = fileNamePart(fileName);
  const std::size_t dot = base.rfind('.');
  // The test dot > 0 keeps a name that merely starts with a dot, like ".show"; "Show.v2.bin" loses
  // just its last extension.
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  doc._name = trim(base);
  if (doc._name.empty()) doc._name = "The Pleck";
  doc._sourceSha256 = sha256Hex(bytes);
  return doc;
}

// Compares lower-cased file names and ignores folders. Each distinct track path ends in one of the
// three results, and tracks that share a path are decided together.
PleckMediaMatches PleckDocument::matchMedia(const std::vector<std::string>& pickedPaths) const {
  std::map<std::string, std::vector<std::string>> picked;
  for (const std::string& p : pickedPaths) picked[lower(std::string(fileNamePart(p)))].push_back(p);
  // Holds sets of paths, so several tracks playing the same file do not make it ambiguous.
  std::map<std::string, std::set<std::string>> trackPaths;
  for (const PleckTrack& t : _tracks) trackPaths[lower(std::string(fileNamePart(t.fileNativePath)))].insert(t.fileNativePath);
  PleckMediaMatches m;
  for (const PleckTrack& t : _tracks) {
    const std::string& path = t.fileNativePath;
    if (m.matched.count(path) || m.ambiguous.count(path) || m.missing.count(path)) continue;
    const std::string key = lower(std::string(fileNamePart(path)));
    auto found = picked.find(key);
    if (found == picked.end()) {
      m.missing.insert(path);
    } else if (found->second.size() > 1 || trackPaths[key].size() > 1) {
      // Two picks or two track paths with one file name cannot be paired with certainty, so all
      // track paths of that name are marked. With "C:\a\x.mp3" and "C:\b\X.mp3" in the list, a
      // single picked "x.mp3" makes both ambiguous. The same path picked twice also counts as two
      // picks.
      for (const std::string& p : trackPaths[key]) m.ambiguous.insert(p);
    } else {
      m.matched.emplace(path, found->second.front());
    }
  }
  for (const std::string& p : m.ambiguous) m.missing.erase(p);
  return m;
}

std::string PleckDocument::audioCueId(const PleckTrack& track, std::size_t index) {
  // The position keeps tracks with the same source id apart: id 7 at positions 0 and 3 gives
  // "pleck_7_0" and "pleck_7_3".
  return "pleck_" + std::to_string(track.id) + "_" + std::to_string(index);
}

std::string PleckDocument::pleckMediaFileName(const PleckTrack& track, std::size_t index) {
  std::string prefix = std::to_string(index);
  // Pads to four digits: 12 gives "0012_", while 12345 stays whole.
  if (prefix.size() < 4) prefix.insert(0, 4 - prefix.size(), '0');
  prefix += '_';
  std::string name;
  for (char c : fileNamePart(track.fileNativePath)) {
    const auto u = static_cast<unsigned char>(c);
    // Each replaced character is a single ASCII byte and bytes from 0x80 up pass through, so valid
    // UTF-8 stays valid.
    name += (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) ? '_' : c;
  }
  // At most 180 characters and 255 bytes in all: the index prefix stays (it keeps the names
  // of two tracks apart) and the file name loses its front, at a code-point boundary.
  constexpr std::size_t kMaxChars = 180, kMaxBytes = 255;
  const std::vector<std::size_t> starts = codePointStarts(name);
  std::size_t drop = 0;
  // The prefix is ASCII, so its size counts as characters and bytes alike. At index 3 it takes 5,
  // so a 200-letter ASCII name loses 25 and the whole ends at 180. Dropping from the front keeps
  // the extension. The bound on `drop` is tested first because starts[drop] depends on it.
  while (drop < starts.size() && (prefix.size() + starts.size() - drop > kMaxChars ||
                                  prefix.size() + name.size() - starts[drop] > kMaxBytes)) {
    ++drop;
  }
  if (drop > 0) name = drop < starts.size() ? name.substr(starts[drop]) : std::string();
  return prefix + name;
}

std::vector<SimpleCue> PleckDocument::toCues(const std::map<std::string, std::string>& mediaNames) const {
  std::vector<SimpleCue> cues;
  for (std::size_t i = 0; i < _tracks.size(); ++i) {
    const PleckTrack& t = _tracks[i];
    auto found = mediaNames.find(t.fileNativePath);
    // A track absent from the map falls back on the generated name, so its cue still has a path
    // under "media/".
    const std::string media = found != mediaNames.end() ? found->second : pleckMediaFileName(t, i);
    const std::string title = isBlank(t.name) ? std::string(fileNamePart(t.fileNativePath)) : t.name;
    SimpleCue::Fields audio;
    audio.id = audioCueId(t, i);
    audio.type = CueType::audio;
    audio.title = title;
    audio.subtitle = "The Pleck";
    audio.path = "media/" + media;
    audio.volume = t.volume;
    audio.loop = t.loop;
    audio.fadeIn = t.fadeIn;
    // Each track gives two neighbouring cues. The fade-out goes on the stop cue, which refers to
    // the audio cue through targetId; the audio cue itself carries only the fade-in.
    SimpleCue::Fields stop;
    stop.id = audio.id + "_stop";
    stop.type = CueType::stop;
    stop.title = "Parar \xE2\x80\x94 " + title;
    stop.subtitle = "The Pleck";
    stop.targetId = audio.id;
    stop.fadeOut = t.fadeOut;
    cues.emplace_back(std::move(audio));
    cues.emplace_back(std::move(stop));
  }
  return cues;
}

Json PleckDocument::toImportReport(const std::map<std::string, std::string>& mediaNames) const {
  Json report = Json::object();
  report["format"] = "thepleck2017";
  report["converterVersion"] = 2;
  report["sourceSha256"] = _sourceSha256;
  report["sourceName"] = _name;
  Json entries = Json::array();
  for (std::size_t i = 0; i < _tracks.size(); ++i) {
    const PleckTrack& t = _tracks[i];
    // Same key as in toCues, but an absent track is reported as unmatched with a null media file
    // instead of a generated name.
    auto found = mediaNames.find(t.fileNativePath);
    Json e = Json::object();
    e["sourceId"] = t.id;
    // Both ids have to be built as toCues builds them, suffix included, or the report would name
    // cues the playlist does not have.
    e["cueId"] = audioCueId(t, i);
    e["stopCueId"] = audioCueId(t, i) + "_stop";
    e["sourceFile"] = std::string(fileNamePart(t.fileNativePath));
    e["matched"] = found != mediaNames.end();
    e["mediaFile"] = found != mediaNames.end() ? Json(found->second) : Json(nullptr);
    e["sourceVolume"] = t.sourceVolume;
    e["corvaneVolume"] = t.volume;
    e["fadeIn"] = t.fadeIn;
    e["stopFade"] = t.fadeOut;
    e["loop"] = t.loop;
    entries.push_back(std::move(e));
  }
  report["entries"] = std::move(entries);
  report["adaptations"] = Json::array({"fadeOut preservado na célula Parada; término natural não recebe fade",
                                       "execução avança manualmente por segurança"});
  return report;
}

int PleckDocument::loopingTrackCount() const {
  return static_cast<int>(std::count_if(_tracks.begin(), _tracks.end(), [](const PleckTrack& t) { return t.loop; }));
}

}  // namespace corvane
