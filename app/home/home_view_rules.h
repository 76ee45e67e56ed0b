#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/home/home_view_entries.h"
#include "app/models/simple_cue.h"

namespace corvane {

class ActManagerService;
class AppLocalizations;

// The layout and numbering rules of the cue list, the grid and the stage strip, as plain
// functions so the widgets only place what these decide.
namespace view_rules {

// --- list rows ---

// Per row: how many cues that are not act dividers lie at or before it (dividers show none).
std::vector<int> displayNumbers(const std::vector<HomeEntry>& entries);

struct ListRowMarks {
  bool isNeedle = false;
  // A stop-and-play cue at the needle and the cue row right after it are drawn as one block
  // (not across an act divider, whose row has no outline to close it).
  bool pairedWithNext = false;
  bool pairedWithPrevious = false;
  // Needle colour on the number and the outline.
  bool highlighted() const { return isNeedle || pairedWithPrevious; }
};
// `needle` is 1-based among the rows; a value outside 1..rows marks nothing.
ListRowMarks listRowMarks(const std::vector<HomeEntry>& entries, int row, int needle);
// The rows whose marks depend on the needle: the needle row and the row after it.
std::vector<int> rowsMarkedByNeedle(int needle, int rows);

// The width share of a progress fill for value v (0 draws nothing).
double progressFillFraction(double v);
// Whether a countdown badge shows for this value.
bool showsCountdown(const std::optional<int>& secondsLeft);
// "5s".
std::string countdownText(int secondsLeft);

// A drag that ends at insertion gap `newIndex` (0..rows, counted before the row is taken out)
// is reported only when both indexes lie in the list and the row really moves.
bool isReorderReported(int oldIndex, int newIndex, int rows);

// "Ato" for a divider without a title.
std::string dividerRowName(const SimpleCue& divider);

// --- grid ---

struct PanelLayout {
  int columns = 2;
  double spacing = 8;
  double edgePadding = 8;
  double titleSize = 22;
  double smallTextSize = 11;
  double iconSize = 24;
  bool compact = false;
  bool landscapePhone = false;
  bool operator==(const PanelLayout&) const = default;
};
inline constexpr double kMinPanelScale = 0.42;
inline constexpr double kMaxPanelScale = 1.0;
// From the space the grid is given (infinite or NaN: 360 x 640) and the zoom.
PanelLayout panelLayout(double width, double height, double scale);
// The zoom a two-finger pinch asks for; none when the pinch started at one point.
std::optional<double> pinchScale(double startScale, double startDistance, double distance);
// Whether a new zoom is far enough from the old one to lay out again.
bool isScaleChange(double current, double next);

// One block of the grid: a section header for a divider, or a run of tiles.
struct PanelBlock {
  bool isHeader = false;
  int dividerRow = -1;    // headers
  std::vector<int> rows;  // tiles, as view indexes
};
std::vector<PanelBlock> panelBlocks(const std::vector<HomeEntry>& entries);
// The tile a needle marks: clamped to the rows, so a needle past the end marks the last.
int gridNeedleRow(int needle, int rows);
// The kind text of a tile: the appearance text up to its first "|", trimmed; the kind's name
// when that leaves nothing.
std::string panelSubtitle(const std::string& appearanceText, const SimpleCue& cue);
// "PLAY" / "PLAYING" / "PAUSED" for audio cues, the kind's name in capitals otherwise.
std::string panelStatusText(const SimpleCue& cue, bool isActive, bool isPlaying, const AppLocalizations& texts);
// The grid's name of an act: its title, else actFallbackName.
std::string panelActName(const SimpleCue& divider, const AppLocalizations& texts);

// --- stage strip ---

struct StageCards {
  std::vector<HomeEntry> cards;  // visible entries without act dividers
  std::vector<bool> startsAct;   // the nearest shown cell before the card is a divider
};
StageCards stageCards(const std::vector<HomeEntry>& entries);
// Slot height for the view height: a third of it, held to 64..180.
double stageItemExtent(double height);
// Space above the first and below the last slot, so every card can rest under the frame.
double stageEdgeSpace(double height, double itemExtent);
// The card that rests nearest the frame at scroll offset `offset`; 0 without cards.
int stageNearestCard(double offset, double itemExtent, int cards);
// Height of a card's title line for the card box height; number 0.8 and icon 0.6 of it.
double stageTitleSize(double boxHeight);
// The card shown bright after a step of the mouse wheel (direction +1 down, -1 up).
int stageWheelStep(int current, int direction, int cards);

// --- information strip ---

// The act that holds the needle, as the information strip names it: none without dividers or
// outside every act; "<title>" with one divider, else "<title> (<n>/<count>)".
std::optional<std::string> actLabel(const std::vector<SimpleCue>& cues, int needle, const ActManagerService& acts);

}  // namespace view_rules
}  // namespace corvane
