/*
 * Turns shows, acts, cues and export progress into short texts for the user, and cleans a name for
 * use as a file name. The functions share no state: the result depends on the arguments alone, so
 * the call order is free. Most wording comes from the AppLocalizations passed in, while the export
 * progress text is fixed here. The subtitle of a show builds on the act count; the other functions
 * stand alone.
 */
#include "app/manager/show_manager_texts.h"

#include <string_view>

namespace corvane::manager_texts {

std::optional<std::string> actCountText(const AppLocalizations& t, const std::vector<ActBlock>& acts) {
  if (acts.empty()) return std::nullopt;
  int real = 0;
  bool loose = false;
  for (const auto& act : acts) {
    // A loose block sets a flag and is not counted: two real acts and one loose block give
    // actCount(2) wrapped by noAct.
    if (act.isLoose()) {
      loose = true;
    } else {
      ++real;
    }
  }
  std::string text = t.actCount(real);
  return loose ? t.noAct(text) : text;
}

std::string showSubtitle(const AppLocalizations& t, const Show& show, const std::optional<std::vector<ActBlock>>& acts,
                         bool isActive) {
  std::vector<std::string> parts;
  // With one playlist whose acts are not known yet, no count is added, so the subtitle may be
  // empty. A show with no playlists takes the other branch and shows a count of 0.
  if (show.playlistIds().size() == 1) {
    if (acts) {
      if (auto count = actCountText(t, *acts)) parts.push_back(*count);
    }
  } else {
    parts.push_back(t.showPlaylistCount(static_cast<std::int64_t>(show.playlistIds().size())));
  }
  if (isActive) parts.push_back(t.activePlaylistShowCard());
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += " \xE2\x80\xA2 ";
    out += part;
  }
  return out;
}

std::string actRowSubtitle(const AppLocalizations& t, const ActBlock& act) {
  // The end is exclusive: start 3 and end 8 give 5 cells.
  const std::int64_t count = act.end - act.start;
  // Tested before hidden, so a block that is both reads as loose.
  if (act.isLoose()) return t.cellOutsideActsCount(count);
  if (act.hidden) return t.hiddenCellCount(count);
  return t.cellCount(count);
}

std::string showExportProgressText(std::int64_t done, std::int64_t total, bool writingArchive) {
  if (writingArchive) {
    // Integer division rounds down: 512 of 2048 bytes gives 25. A total of 0 gives 0 instead of
    // dividing by zero.
    const std::int64_t percent = total > 0 ? (done * 100) / total : 0;
    return "Compactando arquivo... " + std::to_string(percent) + "%";
  }
  // The total is one more than the playlists, so done 1 and total 4 read as "1/3".
  return "Empacotando playlist " + std::to_string(done) + "/" + std::to_string(total - 1) + "...";
}

std::vector<std::string> audioCuesReportLines(const AppLocalizations& t, const std::vector<SimpleCue>& cues,
                                              const std::vector<std::string>& warnings,
                                              const std::optional<std::string>& reportPath) {
  int audio = 0, stop = 0, go = 0, pause = 0, volume = 0;
  for (const auto& cue : cues) {
    switch (cue.type()) {
      case CueType::audio: ++audio; break;
      case CueType::stop: ++stop; break;
      case CueType::goto_: ++go; break;
      case CueType::pause: ++pause; break;
      case CueType::volume: ++volume; break;
      default: break;
    }
  }
  std::vector<std::string> kinds;
  if (audio > 0) kinds.push_back(t.audioCount(audio));
  if (stop > 0) kinds.push_back(std::to_string(stop) + " stop");
  if (go > 0) kinds.push_back(std::to_string(go) + " go-to");
  if (pause > 0) kinds.push_back(std::to_string(pause) + " pause");
  if (volume > 0) kinds.push_back(std::to_string(volume) + " volume");
  std::string joined;
  for (const auto& k : kinds) joined += (joined.empty() ? "" : ", ") + k;
  std::vector<std::string> lines{t.converted(joined)};
  if (!warnings.empty()) {
    // An empty string makes a blank line that sets the warnings apart.
    lines.emplace_back();
    lines.insert(lines.end(), warnings.begin(), warnings.end());
  }
  lines.emplace_back();
  lines.push_back(t.showIsReadyTo());
  if (reportPath) lines.push_back(t.debugReport(*reportPath));
  return lines;
}

std::string safeFileName(const std::string& name) {
  std::string out;
  // Unsigned, because bytes of UTF-8 letters from 0x80 up would be negative in a signed char and
  // fall under the 0x20 test.
  for (unsigned char c : name) {
    const bool bad = c < 0x20 || c == 0x7F || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
    out += bad ? '_' : static_cast<char>(c);
  }
  const auto first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "export";
  const auto last = out.find_last_not_of(" \t\r\n");
  out = out.substr(first, last - first + 1);
  // These two names mean the folder itself and its parent, so they cannot name a file.
  if (out == "." || out == "..") return "export";
  return out;
}

}  // namespace corvane::manager_texts
