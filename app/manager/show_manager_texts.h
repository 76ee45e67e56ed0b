#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/library/act_block.h"
#include "app/models/show.h"
#include "app/models/simple_cue.h"
#include "app/texts/app_localizations.h"

namespace corvane::manager_texts {

// "2 Acts", "2 Acts + no act" when a loose block is among them; none for no acts at all.
std::optional<std::string> actCountText(const AppLocalizations& t, const std::vector<ActBlock>& acts);

// The card's subtitle: the act count of a single-playlist show whose acts are known, else
// the playlist count; "Active Playlist" last for the active show; joined with " • ".
std::string showSubtitle(const AppLocalizations& t, const Show& show, const std::optional<std::vector<ActBlock>>& acts,
                         bool isActive);

// The second line of an act row: hidden, loose or plain cell count.
std::string actRowSubtitle(const AppLocalizations& t, const ActBlock& act);

// The busy text of a show export: the playlist being packed while the playlists are
// gathered (total = playlists + 1), the bytes' share once the archive is being written.
std::string showExportProgressText(std::int64_t done, std::int64_t total, bool writingArchive);

// The lines of the report after an AudioCues import.
std::vector<std::string> audioCuesReportLines(const AppLocalizations& t, const std::vector<SimpleCue>& cues,
                                              const std::vector<std::string>& warnings,
                                              const std::optional<std::string>& reportPath);

// A name for a file on disk: the characters < > : " / \ | ? * and control characters made
// "_", trimmed; "export" when nothing is left.
std::string safeFileName(const std::string& name);

}  // namespace corvane::manager_texts
