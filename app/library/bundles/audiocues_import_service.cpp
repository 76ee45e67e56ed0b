/*
 * Turns an AudioCues backup, a JSON object with a "cueList", into cues, after unpacking it from a
 * zip where needed. convertText first gives the cells new ids, then converts them one by one, so
 * that a target may point forward, and last links neighbouring cues by their triggers. Remarks
 * made on the way are tag lines joined by "::", which summaryLines groups into the warnings for
 * the user. debugReport pairs the kept original cells with the cues through the cell number at the
 * end of the cue ids, so the id format and the order of both lists must stay in step.
 */
#include "app/library/bundles/audiocues_import_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "app/library/bundles/archive_entry_name.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

// Written in lower case because isAudioName compares them with a lowered name.
const char* const kAudioExtensions[] = {".mp3", ".m4a", ".wav", ".ogg", ".aac", ".flac", ".wma"};
constexpr const char* kEmDashJoin = " \xE2\x80\x94 ";

// tolower is undefined for negative values, which the bytes of accented letters are where char is
// signed, hence the unsigned char.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as it would be found at every position
// and the loop would not end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isAudioName(const std::string& name) {
  const std::string low = lower(name);
  return std::any_of(std::begin(kAudioExtensions), std::end(kAudioExtensions), [&](const char* e) { return endsWith(low, e); });
}

// The last dot ends the stem, so "a.b.mp3" gives "a.b". A name whose only dot comes first, such as
// ".wav", is kept whole.
std::string stemOf(std::string_view name) {
  std::string_view file = archive::entryFileName(name);
  const std::size_t dot = file.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot));
}

// The pattern must take exactly one double. A very large value printed with "%.0f" is cut at 63
// characters instead of overrunning the buffer.
std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// Cell keys: absent or null take the default, any other type fails the whole import.
struct Cell {
  // A reference, so the JSON value must outlive the Cell.
  const Json& json;

  std::string text(const char* key, std::string fallback = "") const {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
  }
  double number(const char* key, double fallback) const {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return fallback;
    if (!it->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
  }
  std::int64_t integer(const char* key, std::int64_t fallback) const {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return fallback;
    // Non-negative numbers are parsed as unsigned and also answer true to is_number_integer, so
    // they are tested first. Without this branch a value above INT64_MAX would turn negative in
    // the conversion.
    if (it->is_number_unsigned()) {
      if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) throw std::runtime_error(std::string("\"") + key + "\" is out of range");
      return static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
    // A number written with a fraction or exponent is a floating one and is refused, even 2.0.
    if (!it->is_number_integer()) throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    return it->get<std::int64_t>();
  }
};

// The cue is absent when the cell's type has no equivalent. Tags may be present either way, and
// convertText collects them in both cases.
struct Converted {
  std::optional<SimpleCue> cue;
  std::vector<std::string> tags;
};

// Converts one cell without looking at its neighbours; the trigger links are set afterwards by
// convertText. The map must already hold the ids of the whole list, since targets are looked up in
// it and a cueId that is missing from it makes at() throw.
Converted convertCell(const Cell& cell, const std::map<std::string, std::string>& ids) {
  Converted out;
  const std::string type = cell.text("type");
  const std::string title = trim(cell.text("title"));
  const std::string cueNumber = cell.text("cueNumber");
  const std::string note = trim(cell.text("cueNote"));
  const std::string target = cell.text("target");
  cell.text("triggerType");  // type-checked here, used by the chaining
  SimpleCue::Fields f;
  f.id = ids.at(cell.text("cueId"));
  if (!cueNumber.empty()) f.subtitle = "#" + cueNumber;
  // Number "12" with note "luz" gives "#12", the joining dash and "luz"; with one of them absent
  // the other stands alone, without the dash.
  if (!note.empty()) f.subtitle += (f.subtitle.empty() ? "" : kEmDashJoin) + note;
  f.title = title;
  // Turns the target into either "all cues" or the new id of one cue, and answers whether it
  // could. GO_TO passes false because a jump needs one destination, so "[FADE_ALL]" is then looked
  // up like an ordinary id.
  auto lookup = [&](bool fadeAll) -> bool {
    if (fadeAll && target == "[FADE_ALL]") {
      f.targetAll = true;
      return true;
    }
    auto it = ids.find(target);
    if (it == ids.end()) return false;
    f.targetId = it->second;
    return true;
  };
  // Uses the title as it stood in the cell, not the default that a branch below may put in
  // f.title, so an untitled cell gives an empty middle part.
  auto tag = [&](const std::string& name, const std::string& detail) { out.tags.push_back(name + "::" + title + "::" + detail); };

  if (type == "AUDIO") {
    f.type = CueType::audio;
    // Only the file-name part: a target cannot point the cue outside the playlist's media.
    const std::string file(archive::entryFileName(target));
    const bool usable = archive::entryFilePart(target).has_value();
    // An untitled sound is named after its file: "Ato_1-abertura.wav" becomes "Ato 1 abertura".
    if (f.title.empty() && usable) f.title = trim(replaceAll(replaceAll(stemOf(file), "_", " "), "-", " "));
    // An empty target leaves a cue with neither path nor error. The error mark is for a target
    // that is given but yields no usable file name.
    if (!target.empty()) {
      if (usable) {
        f.path = "media/" + file;
      } else {
        f.hasError = true;
      }
    }
    // The source counts in percent: 80 becomes 0.8, and 150 is held at 1.0.
    f.volume = std::clamp(cell.number("masterVolume", 100) / 100.0, 0.0, 1.0);
    const double left = cell.number("leftVolume", 70), right = cell.number("rightVolume", 70);
    const double m = std::max(left, right);
    // The difference is measured against the louder side: left 70 and right 35 give -0.5, towards
    // the left. With both sides at 0 there is nothing to divide by, and the balance stays in the
    // middle.
    f.balance = m > 0 ? std::clamp((right - left) / m, -1.0, 1.0) : 0.0;
    // Rounded before printing because "%.0f" usually takes an exact half to the even number: 62.5
    // would print as 62, while round gives 63.
    if (left != right) tag("PAN", format("L=%.0f", std::round(left)) + format(" R=%.0f", std::round(right)));
    const std::int64_t loops = cell.integer("loopTimes", 0);
    // Only -1 becomes an endless loop. A count of 2 or more is not stored in the cue and survives
    // just in the tag, from which the user is told to adjust it by hand.
    f.loop = loops == -1;
    if (loops >= 2) tag("FINITE_LOOP", std::to_string(loops) + "x");
    f.startAt = cell.number("startTime", 0);
    f.endAt = cell.number("stopTime", 0);
    f.fadeIn = cell.number("fadeInDuration", 0);
    f.fadeOut = cell.number("fadeOutDuration", 0);
    // Checked before the conversion: a delay of more than a year is no delay.
    const double delayMs = std::round(cell.number("delay", 0) * 1000.0);
    // The bound is 365 days in milliseconds. Converting a double that does not fit into an integer
    // is undefined, and a huge number of seconds can become infinite when multiplied by 1000, so
    // both are stopped here. An ordinary 1.25 seconds becomes 1250.
    if (!std::isfinite(delayMs) || std::fabs(delayMs) > 31'536'000'000.0) throw std::runtime_error("\"delay\" is out of range");
    f.delayMs = static_cast<std::int64_t>(delayMs);
  } else if (type == "FADE" || type == "STOP") {
    // Both types become a stop cue that differs only in its fade-out time and its remarks: a FADE
    // with a known target is tagged so that the user learns of the change, a STOP is not.
    f.type = CueType::stop;
    const double duration = cell.number("duration", 0);
    if (f.title.empty()) f.title = duration > 0 ? "Stop (fade)" : "Stop";
    f.fadeOut = duration;
    const bool known = lookup(true);
    if (!known) {
      out.tags.push_back("BROKEN_TARGET::" + title + "::" + (type == "STOP" ? "stop" : "fade") + " sem alvo");
    } else if (type == "FADE") {
      tag("FADE_STOP", duration > 0 ? format("%.1fs", duration) : "seco");
    }
  } else if (type == "GO_TO") {
    f.type = CueType::goto_;
    if (f.title.empty()) f.title = "Repeat Audio";
    if (!lookup(false)) tag("BROKEN_TARGET", "ir-para sem alvo");
  } else if (type == "PAUSE_PLAY") {
    f.type = CueType::pause;
    if (f.title.empty()) f.title = "Pausar/Tocar";
    lookup(true);
    tag("PAUSE_PLAY", "pausa+retoma em 1 célula");
  } else {
    // The type check on the title has passed by now, so a value that is no string here is an
    // absent or null one and shows as "?". Returning without a cue makes convertText count the
    // cell as skipped.
    auto raw = cell.json.find("title");
    const std::string rawTitle = raw != cell.json.end() && raw->is_string() ? raw->get<std::string>() : "?";
    out.tags.push_back("BROKEN_TARGET::" + rawTitle + "::tipo " + (type.empty() ? "?" : type) + " sem equivalente");
    return out;
  }
  out.cue.emplace(std::move(f));
  return out;
}

// Empty parts are kept, so the number of parts is that of the separators plus one:
// "CHAIN::after::3" gives three, and a line without a separator comes back as one.
std::vector<std::string> splitParts(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = line.find("::"); at != std::string::npos; at = line.find("::", start)) {
    parts.push_back(line.substr(start, at - start));
    start = at + 2;
  }
  parts.push_back(line.substr(start));
  return parts;
}

AudioCuesImportResult failure(std::string message) {
  AudioCuesImportResult r;
  r.message = std::move(message);
  return r;
}

}  // namespace

// Reads and parses the whole file, so the cost grows with its size. An empty list answers no here,
// while convertText reports it with a message of its own.
bool AudioCuesImportService::isAudioCuesJson(const fs::path& path) {
  std::optional<std::string> text = atomic_file::readFile(path.string());
  if (!text) return false;
  std::optional<Json> json = json::parse(*text);
  if (!json || !json->is_object()) return false;
  auto it = json->find("cueList");
  return it != json->end() && it->is_array() && !it->empty();
}

std::optional<AudioCuesZipExtraction> AudioCuesImportService::extractZip(const fs::path& zipPath, const fs::path& tempRoot,
                                                                        std::int64_t nowMs, const ZipLimits& limits) {
  try {
    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::open(zipPath, limits);
    // A separate pass, finished before the first folder is made, so that one refused name leaves
    // nothing on the disk.
    for (const ZipEntryInfo& entry : reader->entries()) {
      if (archive::unreadableEntryName(entry.name)) return std::nullopt;
    }
    // The first text entry, in archive order, that parses to an object with a "cueList" wins, and
    // later ones are not read. Whether that key holds a usable list is left to convertText.
    std::optional<std::string> cueText;
    for (const ZipEntryInfo& entry : reader->entries()) {
      const std::string low = lower(entry.name);
      if (entry.isDirectory || !(endsWith(low, ".txt") || endsWith(low, ".json"))) continue;
      // Only a ZipReadError moves on to the next entry. Other standard exceptions reach the outer
      // catch and end the extraction without a result.
      try {
        std::string text = reader->readSmall(entry);
        if (!utf8::isValid(text)) continue;
        std::optional<Json> json = json::parse(text);
        if (json && json->is_object() && json->contains("cueList")) {
          cueText = std::move(text);
          break;
        }
      } catch (const ZipReadError&) {
        // An entry that cannot be read as a cue file is passed over.
      }
    }
    if (!cueText) return std::nullopt;
    // The time keeps extractions apart: two calls with the same root and the same nowMs would
    // share a folder, as create_directories accepts an existing one. The folder stays after the
    // call, since the returned paths point into it.
    const fs::path folder = tempRoot / ("audiocues_zip_" + std::to_string(nowMs));
    fs::create_directories(folder / "audio");
    const fs::path cuesPath = folder / "cues.txt";
    if (!atomic_file::write(cuesPath.string(), *cueText)) return std::nullopt;
    int written = 0;
    // Each sound under the file-name part of its name, whatever folders the archive put it
    // in; a part no file can be named here (a control character) is passed over.
    for (const ZipEntryInfo& entry : reader->entries()) {
      if (entry.isDirectory) continue;
      const std::optional<std::string> file = archive::entryFilePart(entry.name);
      if (!file || !isAudioName(*file)) continue;
      reader->extractTo(entry, folder / "audio" / *file);
      ++written;
    }
    AudioCuesZipExtraction out{cuesPath.string(), std::nullopt};
    // Left empty when no sound was unpacked, so the caller can tell a backup without audio from
    // one with it.
    if (written > 0) out.audioDirectory = (folder / "audio").string();
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

AudioCuesImportResult AudioCuesImportService::convertFile(const fs::path& path, std::int64_t nowMs) {
  std::error_code ec;
  // With the error code a path that cannot be examined answers false instead of throwing, which
  // matters because this function has no catch of its own.
  if (!fs::is_regular_file(path, ec)) return failure("File not found.");
  std::optional<std::string> text = atomic_file::readFile(path.string());
  if (!text) return failure("Import error: cannot read " + path.string());
  return convertText(*text, path.filename().string(), nowMs);
}

AudioCuesImportResult AudioCuesImportService::convertText(std::string_view text, std::string_view fileName, std::int64_t nowMs) {
  // Problems thrown inside, among them a wrongly typed key in a single cell, reach the catch below
  // and come back as "Import error: ..." without partial cues. Those returned through failure()
  // keep their plain message.
  try {
    if (!utf8::isValid(text)) throw std::runtime_error("malformed UTF-8");
    std::string error;
    std::optional<Json> root = json::parse(text, &error);
    if (!root) throw std::runtime_error(error);
    if (!root->is_object() || !root->contains("cueList")) return failure("Invalid format: not an AudioCues backup.");
    const Json& list = (*root)["cueList"];
    if (!list.is_array()) throw std::runtime_error("\"cueList\" is not a list");
    if (list.empty()) return failure("The cue list is empty.");
    std::string name = trim(Cell{*root}.text("showTitle"));
    // Without a show title the file name serves: "AudioCuesBackup_Ato_1.txt" becomes "AudioCues
    // Import Ato 1". The underscores are replaced last, after the longer text has been found.
    if (name.empty()) name = trim(replaceAll(replaceAll(stemOf(fileName), "AudioCuesBackup", "AudioCues Import"), "_", " "));
    if (name.empty()) name = "AudioCues Import";

    std::vector<Json> cells;
    // Elements that are no objects are left out before numbering, so they count neither as
    // original nor as skipped, and the cell numbers below run over objects alone.
    for (const Json& element : list) {
      if (element.is_object()) cells.push_back(element);
    }
    std::map<std::string, std::string> ids;
    // The whole list is numbered before any cell is converted, otherwise a target further down
    // would not be found. With nowMs 5000 the second cell gets "cue_ac_5000_1", and isImportId
    // later reads that last number as the cell's position.
    for (std::size_t i = 0; i < cells.size(); ++i) {
      ids[Cell{cells[i]}.text("cueId")] = "cue_ac_" + std::to_string(nowMs) + "_" + std::to_string(i);
    }
    AudioCuesImportResult r;
    std::vector<std::string> triggers, tags;
    for (const Json& json : cells) {
      Cell cell{json};
      Converted converted = convertCell(cell, ids);
      tags.insert(tags.end(), converted.tags.begin(), converted.tags.end());
      if (!converted.cue) {
        ++r.skipped;
        continue;
      }
      r.cues.push_back(*converted.cue);
      // Pushed together with the cue so that both lists keep the same positions. A skipped cell
      // adds to neither, so the links below join the cues on either side of it.
      triggers.push_back(cell.text("triggerType", "ON_GO"));
    }
    int after = 0, with = 0;
    // The source says on a cell how it follows the one before, while here the earlier cue carries
    // the flag, so the mark goes to k - 1. Triggers ON_GO and AFTER_PREVIOUS set triggerNext on
    // cue 0. The loop starts at 1 because the first cue has none before it, and its own trigger
    // has no effect.
    for (std::size_t k = 1; k < r.cues.size(); ++k) {
      SimpleCue::Changes change;
      if (triggers[k] == "AFTER_PREVIOUS") {
        change.triggerNext = true;
        ++after;
      } else if (triggers[k] == "WITH_PREVIOUS") {
        change.triggerNextInstant = true;
        ++with;
      } else {
        continue;
      }
      r.cues[k - 1] = r.cues[k - 1].copyWith(change);
    }
    // summaryLines looks for these exact words, "after" and "with", followed by the number, so
    // both places must change together.
    if (after > 0) tags.push_back("CHAIN::after::" + std::to_string(after));
    if (with > 0) tags.push_back("CHAIN::with::" + std::to_string(with));
    r.ok = true;
    r.message = name;
    r.showTitle = name;
    r.totalOriginal = static_cast<int>(cells.size());
    r.totalImported = static_cast<int>(r.cues.size());
    r.warnings = summaryLines(tags);
    // Moved last, since the loops above read the cells by reference and totalOriginal needs their
    // count.
    r.originalCells = std::move(cells);
    return r;
  } catch (const std::exception& e) {
    return failure(std::string("Import error: ") + e.what());
  }
}

namespace {

// Gives local time without a zone offset, with the milliseconds padded to three digits, so 7 shows
// as ".007". tm counts years from 1900 and months from 0, hence the additions.
std::string localIso(std::int64_t wallMs) {
  const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec, static_cast<int>(wallMs % 1000));
  return buffer;
}

// The underscore belongs to the suffix so that cell 1 does not match an id ending in "_11".
bool isImportId(const std::string& id, std::size_t cell) {
  const std::string suffix = "_" + std::to_string(cell);
  return id.rfind("cue_ac_", 0) == 0 && endsWith(id, suffix);
}

}  // namespace

Json AudioCuesImportService::debugReport(const std::string& playlistId, const AudioCuesImportResult& result, const std::string& timestamp) {
  Json report = Json::object();
  Json meta = Json::object();
  meta["timestamp"] = timestamp;
  meta["playlistId"] = playlistId;
  meta["playlistName"] = result.showTitle ? Json(*result.showTitle) : Json(nullptr);
  meta["totalOriginal"] = result.totalOriginal;
  meta["totalImported"] = result.totalImported;
  meta["skipped"] = result.skipped;
  meta["warningsCount"] = result.warnings.size();
  report["meta"] = meta;
  report["warnings"] = result.warnings;
  Json cues = Json::array();
  int errors = 0;
  Json missing = Json::array();
  // Walks the cues beside the cells and moves on only when the cue's id carries the current cell
  // number. If cell 1 of three was skipped, the cues end in "_0" and "_2": at cell 1 the cursor
  // stays on "_2" and the cell is reported as skipped, and cell 2 then matches.
  std::size_t cursor = 0;
  static const char* kKeys[] = {"cueId", "cueNumber", "type", "title", "target", "masterVolume", "leftVolume", "rightVolume",
                                "loopTimes", "startTime", "stopTime", "duration", "fadeInDuration", "fadeOutDuration", "delay",
                                "stopTarget", "playNow", "triggerType"};
  for (std::size_t j = 0; j < result.originalCells.size(); ++j) {
    const Json& cell = result.originalCells[j];
    Json original = Json::object();
    // Missing keys are written as null so that the entries share one shape. The contains() test is
    // required, because operator[] on a constant object must not be given an absent key.
    for (const char* key : kKeys) original[key] = cell.contains(key) ? cell[key] : Json(nullptr);
    if (original["type"].is_null()) original["type"] = "?";
    if (original["title"].is_null()) original["title"] = "?";
    if (original["target"].is_null()) original["target"] = "";
    Json entry = Json::object();
    entry["index"] = j;
    const SimpleCue* cue = cursor < result.cues.size() && isImportId(result.cues[cursor].id(), j) ? &result.cues[cursor] : nullptr;
    if (cue) ++cursor;
    entry["status"] = !cue ? "SKIPPED" : cue->hasError() ? "ERROR" : "OK";
    // Copied now because the next line moves the original into the entry, and the skip reason
    // still needs the type.
    const Json type = original["type"];
    entry["original_audiocues"] = std::move(original);
    if (!cue) {
      entry["skip_reason"] = "Tipo \"" + (type.is_string() ? type.get<std::string>() : type.dump()) + "\" sem equivalente no Corvane";
    } else {
      Json converted = Json::object();
      converted["id"] = cue->id();
      converted["type"] = std::string(cueTypeName(cue->type()));
      converted["title"] = cue->title();
      converted["path"] = cue->path();
      converted["volume"] = cue->volume();
      converted["loop"] = cue->loop();
      converted["fadeIn"] = cue->fadeIn();
      converted["fadeOut"] = cue->fadeOut();
      converted["start"] = cue->startAt();
      converted["end"] = cue->endAt();
      converted["targetId"] = cue->targetId() ? Json(*cue->targetId()) : Json(nullptr);
      converted["targetAll"] = cue->targetAll();
      converted["triggerNext"] = cue->triggerNext();
      converted["delayMs"] = cue->delayMs();
      converted["hasError"] = cue->hasError();
      entry["converted_corvane"] = std::move(converted);
      if (cue->hasError()) {
        ++errors;
        const bool audio = cue->type() == CueType::audio;
        entry["error_reason"] = audio ? "Arquivo de áudio não encontrado: \"" + cue->path() + "\"" : std::string("Erro na conversão");
        if (audio) {
          const Json& target = entry["original_audiocues"]["target"];
          Json name = target.is_string() && !target.get<std::string>().empty() ? target : Json("?");
          // A file used by several cues is listed once, while the error count goes up for each
          // cue, so the count can be larger than the list.
          if (std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
        }
      }
    }
    cues.push_back(std::move(entry));
  }
  report["cues"] = std::move(cues);
  Json summary = Json::object();
  summary["count"] = errors;
  summary["audio_files_missing"] = std::move(missing);
  report["error_summary"] = std::move(summary);
  return report;
}

std::optional<std::string> AudioCuesImportService::writeDebugReport(const std::string& playlistId, const fs::path& playlistsFolder,
                                                                    const AudioCuesImportResult& result, std::int64_t wallMs) {
  try {
    // The id becomes a folder name, so one with a separator or made of dots would lead out of the
    // playlists folder.
    if (!archive::isPlainName(playlistId)) return std::nullopt;
    const fs::path folder = playlistsFolder / playlistId / "debug";
    fs::create_directories(folder);
    const std::string stamp = localIso(wallMs);
    // Windows allows no ':' in a file name, so the time is written with hyphens there, while the
    // report itself keeps the usual form.
    const fs::path file = folder / ("audiocues_import_" + replaceAll(stamp, ":", "-") + ".json");
    if (!atomic_file::write(file.string(), json::dump(debugReport(playlistId, result, stamp), json::Style::Indented))) return std::nullopt;
    return file.string();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Sorts the lines by their first part and gives at most one sentence per known group. The order of
// the sentences is set by the code below and not by the tags; lines with fewer than two parts and
// unknown groups add nothing.
std::vector<std::string> AudioCuesImportService::summaryLines(const std::vector<std::string>& tagLines) {
  std::map<std::string, std::vector<std::vector<std::string>>> groups;
  for (const std::string& line : tagLines) {
    std::vector<std::string> parts = splitParts(line);
    if (parts.size() < 2) continue;
    std::string group = parts.front();
    parts.erase(parts.begin());
    groups[group].push_back(std::move(parts));
  }
  std::vector<std::string> out;
  // Asks with count() first because groups[g] would insert an empty group for a name that is not
  // there.
  auto count = [&](const char* g) { return groups.count(g) ? groups[g].size() : 0; };
  if (std::size_t n = count("FADE_STOP")) {
    out.push_back("\xF0\x9F\x94\x87 " + std::to_string(n) +
                  " célula(s) de \"fade\" viraram células de Parada. No AudioCues o fade sempre encerra o áudio — no Corvane "
                  "isso é uma Parada, que pode ter fade-out suave (a duração foi preservada).");
  }
  if (std::size_t n = count("PAUSE_PLAY")) {
    out.push_back("\xE2\x8F\xAF\xEF\xB8\x8F " + std::to_string(n) +
                  " célula(s) de Pausar/Tocar importadas. Dica: no Corvane UMA célula de pausa já alterna pausar e retomar (1º GO "
                  "pausa, 2º GO retoma). Se o show original usava duas células (uma p/ pausar, outra p/ retomar), você pode "
                  "apagar a segunda.");
  }
  if (count("CHAIN")) {
    long afterCount = 0, withCount = 0;
    std::vector<std::string> flat;
    // The remainders are laid end to end, so "after::3" and "with::2" become after, 3, with, 2,
    // and the number is looked for right behind its word.
    for (const auto& parts : groups["CHAIN"]) flat.insert(flat.end(), parts.begin(), parts.end());
    for (std::size_t i = 0; i < flat.size(); ++i) {
      if (flat[i] != "after" && flat[i] != "with") continue;
      long value = 0;
      // At most nine digits are taken, which fit even a 32-bit long, so stol cannot throw.
      // Anything else after the word counts as 0 and the phrase is left out.
      if (i + 1 < flat.size() && !flat[i + 1].empty() && flat[i + 1].size() < 10 &&
          std::all_of(flat[i + 1].begin(), flat[i + 1].end(), [](unsigned char c) { return std::isdigit(c); })) {
        value = std::stol(flat[i + 1]);
      }
      (flat[i] == "after" ? afterCount : withCount) = value;
    }
    std::vector<std::string> parts;
    if (afterCount > 0) parts.push_back(std::to_string(afterCount) + " em sequência automática");
    if (withCount > 0) parts.push_back(std::to_string(withCount) + " disparadas em conjunto");
    if (!parts.empty()) {
      std::string joined = parts[0] + (parts.size() > 1 ? " e " + parts[1] : "");
      out.push_back("\xF0\x9F\x94\x97 Encadeamento preservado: " + joined +
                    ". Essas células disparam sozinhas, sem precisar de GO manual — igual ao show original.");
    }
  }
  if (std::size_t n = count("FINITE_LOOP")) {
    std::string titles;
    // Names at most three cells as examples, while the number in the sentence covers them all.
    // front() is the title, as the group name has been removed, and it exists because shorter
    // lines were dropped above.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i) {
      if (i) titles += ", ";
      titles += "\"" + groups["FINITE_LOOP"][i].front() + "\"";
    }
    out.push_back("\xF0\x9F\x94\x81 " + std::to_string(n) + " célula(s) repetiam um número fixo de vezes (ex.: " + titles +
                  "). O Corvane ainda não limita repetições, então foram importadas para tocar 1×. Ajuste manualmente se precisar "
                  "repetir.");
  }
  if (std::size_t n = count("PAN")) {
    out.push_back("\xF0\x9F\x8E\x9A\xEF\xB8\x8F " + std::to_string(n) +
                  " áudio(s) tinham balanço esquerda/direita (estéreo) — agora preservado no Corvane (campo de balanço por "
                  "célula). É audível no Windows; no celular (Android/iOS) toca em mono por limitação do motor de áudio, mas o "
                  "valor fica guardado.");
  }
  // Also counts the cells skipped for an unknown type, since convertCell tags them with the same
  // group.
  if (std::size_t n = count("BROKEN_TARGET")) {
    out.push_back("\xE2\x9A\xA0\xEF\xB8\x8F " + std::to_string(n) +
                  " célula(s) tinham um alvo que não pôde ser religado automaticamente. Verifique-as após abrir o show.");
  }
  return out;
}

}  // namespace corvane
