#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/home/home_appearance.h"
#include "base/json.h"
#include "app/models/simple_cue.h"

namespace corvane::cue_actions {

// The keys a key-command cue can send are the appearance's table.
using corvane::CorvaneKeyInfo;
using corvane::corvaneKeys;
inline const CorvaneKeyInfo* findCorvaneKey(std::string_view name) { return corvaneKeyByName(name); }

// The title of a copy: " (Cópia)" suffixes dropped, then the base and the next free
// two-digit number among the titles of `cues` ("Intro" -> "Intro 02").
std::string duplicateTitle(const std::string& title, const std::vector<SimpleCue>& cues);

// prefix + milliseconds, with "_2", "_3", ... when that id is taken (two cues in one
// millisecond, or a clock that stepped back onto an id already given).
std::string uniqueCueId(std::string_view prefix, std::int64_t nowMs, const std::function<bool(const std::string&)>& taken);

// The module parameters of a copy: a map of its own, lists and the maps in them copied too.
std::shared_ptr<const Json> copyModuleParams(const Json* params);

// Where a dragged row lands, for a list of `size` rows; none when `from` is outside it.
// `to` counts the places before the drag.
std::optional<int> reorderTarget(int from, int to, int size);

// Where a new cue goes: right after the needle's cue, at most at the end.
int insertionPlace(int needle, int size);

// "color:default" -> -1, "color:<decimal>" -> the value; none for anything else.
std::optional<std::int64_t> parseColourValue(std::string_view value);

// The key-command dialog's save: the trimmed title (or "⌨️ " + the key's label when empty)
// and exactly key, port (9877 unless the trimmed text is an integer) and the old modifiers.
SimpleCue keyCommandResult(const SimpleCue& cue, const std::string& titleText, const std::string& keyName,
                           const std::string& portText);
// The dialog's initial key and port of a cue.
std::string keyCommandInitialKey(const SimpleCue& cue);
std::string keyCommandInitialPort(const SimpleCue& cue);

std::string trimmed(std::string_view text);

// Base name and extension of a picked file (".m4a" when it has none).
struct MediaName {
  std::string base;
  std::string extension;
};
MediaName mediaNameOf(const std::string& fileName);

// Whether `path` lies inside `folder` (not the folder itself), both in canonical form.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// Wait times as the wait editor shows them ("2.50s", "2m 5s", "1h 1m").
std::string formatMillisecondsForDisplay(std::int64_t ms);

}  // namespace corvane::cue_actions
