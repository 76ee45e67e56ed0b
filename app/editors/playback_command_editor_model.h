#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"

namespace corvane {

class AppLocalizations;

enum class PlaybackTargetMode { all, specific };

// The fixed look of one command kind.
struct PlaybackTypeConfig {
  CueType type = CueType::stop;
  std::string label;      // "Stop", "StopPlay", "Pause"
  std::string icon;       // Material Icons ligature
  std::uint32_t colour = 0;
  std::string heading;
  std::string description;
  std::string allLabel;
  std::string allIcon;
};
// For stop, stopPlay and pause; anything else reads as stop.
PlaybackTypeConfig playbackTypeConfig(CueType type, const AppLocalizations& texts);
// The kinds the chips offer, in order.
inline constexpr CueType kPlaybackKinds[] = {CueType::stop, CueType::stopPlay, CueType::pause};
std::string defaultCommandTitle(CueType type);
bool isDefaultCommandTitle(const std::string& trimmedTitle);

// A candidate row of the target list.
struct PlaybackCandidate {
  std::string id;
  std::string title;   // "3. Intro"
  std::string kind;    // the kind's name in the texts' language: "Audio", "サーボ", ...
  bool chosen = false;
};

// The working state of one stop, pause or stop-and-play editor. Every change recomputes the
// derived values; the dialog renders them.
class PlaybackCommandEditorModel {
 public:
  PlaybackCommandEditorModel(std::vector<SimpleCue> playlist, std::map<std::string, std::string> titlesById,
                             SimpleCue cue);

  // Edits.
  void setTitle(std::string title) { _title = std::move(title); }
  void setKind(CueType kind);
  void setLoopExit(bool on);
  void setMode(PlaybackTargetMode mode) { _mode = mode; }
  void setTargetChecked(const std::string& id, bool checked);
  void setFadeOut(double seconds);
  void setFadeIn(double seconds);

  // Derived.
  const std::string& title() const { return _title; }
  CueType kind() const { return _kind; }
  bool loopExit() const { return _loopExit; }
  PlaybackTargetMode mode() const { return _mode; }
  double fadeOut() const { return _fadeOut; }
  double fadeIn() const { return _fadeIn; }
  const std::vector<std::string>& chosenIds() const { return _chosen; }
  std::vector<PlaybackCandidate> candidates(const AppLocalizations& texts) const;
  bool modeChoiceShown() const { return !(_kind == CueType::stopPlay && _loopExit); }
  bool fadeOutShown() const { return _kind == CueType::stop || (_kind == CueType::stopPlay && !_loopExit); }
  bool fadeInShown() const { return _kind == CueType::stopPlay && !_loopExit; }
  std::string hint(const AppLocalizations& texts) const;
  // Drops chosen ids that are no longer candidates (a change of kind or of the loop exit).
  void pruneChosen();

  // The saved cell, or none while "SPECIFIC" has nothing chosen (the dialog then shows the
  // notice and stays open).
  std::optional<SimpleCue> save(const AppLocalizations& texts) const;
  std::string subtitle(const AppLocalizations& texts, bool targetAll, const std::vector<std::string>& targets) const;

 private:
  bool isCandidate(const SimpleCue& cell) const;

  std::vector<SimpleCue> _playlist;
  std::map<std::string, std::string> _titles;
  SimpleCue _cue;
  std::string _title;
  CueType _kind;
  double _fadeOut = 0;
  double _fadeIn = 0;
  bool _loopExit = false;
  PlaybackTargetMode _mode = PlaybackTargetMode::all;
  std::vector<std::string> _chosen;
};

}  // namespace corvane
