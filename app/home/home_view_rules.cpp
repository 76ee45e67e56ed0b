/*
 * Computes what the list, panel and stage views draw from the visible entries, the needle and the
 * available size. The functions keep no state, so the same input gives the same layout, numbers
 * and labels. Rows are 0-based and needles 1-based, which is why many comparisons differ by one.
 * Dividers are entries too, and each view treats them in its own way: unnumbered rows, section
 * breaks or act starts.
 */
#include "app/home/home_view_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/library/act_manager_service.h"
#include "app/texts/app_localizations.h"

namespace corvane::view_rules {
namespace {

bool isDivider(const HomeEntry& e) {
  return e.cue && e.cue->type() == CueType::actDivider;
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

// The result has one number per entry, so it can be indexed by row. A divider repeats the count
// reached so far: cue, divider, cue gives 1, 1, 2.
std::vector<int> displayNumbers(const std::vector<HomeEntry>& entries) {
  std::vector<int> numbers;
  numbers.reserve(entries.size());
  int count = 0;
  for (const HomeEntry& e : entries) {
    if (!isDivider(e)) ++count;
    numbers.push_back(count);
  }
  return numbers;
}

ListRowMarks listRowMarks(const std::vector<HomeEntry>& entries, int row, int needle) {
  ListRowMarks m;
  const int n = static_cast<int>(entries.size());
  if (row < 0 || row >= n) return m;
  const auto typeAt = [&](int i) { return entries[static_cast<std::size_t>(i)].cue->type(); };
  // A needle of 0, meaning its cell is not in the view, matches no row here or in the pairing
  // below.
  m.isNeedle = row + 1 == needle;
  // Only a cue row joins the block: a divider row draws no outline, so the stop-and-play row
  // above it would be left open at the bottom.
  m.pairedWithNext =
      m.isNeedle && typeAt(row) == CueType::stopPlay && row + 1 < n && typeAt(row + 1) != CueType::actDivider;
  // `row == needle` means that the row above is the needle's, because the needle is 1-based.
  m.pairedWithPrevious = !m.isNeedle && row >= 1 && row == needle && typeAt(row - 1) == CueType::stopPlay &&
                         typeAt(row) != CueType::actDivider;
  return m;
}

// Gives the needle's row and the one after it, which may be paired with it. With 5 rows, needle 3
// gives rows 2 and 3, and needle 5 gives only row 4.
std::vector<int> rowsMarkedByNeedle(int needle, int rows) {
  std::vector<int> out;
  for (int r : {needle - 1, needle}) {
    if (r >= 0 && r < rows) out.push_back(r);
  }
  return out;
}

double progressFillFraction(double v) {
  // The negated test sends NaN to 0 as well. Small positive values are raised to stay visible:
  // 0.02 becomes 0.05.
  if (!(v > 0)) return 0;
  if (v < 0.05) return 0.05;
  return std::min(v, 1.0);
}

bool showsCountdown(const std::optional<int>& secondsLeft) {
  return secondsLeft && *secondsLeft >= 1;
}

std::string countdownText(int secondsLeft) {
  return std::to_string(secondsLeft) + "s";
}

// `newIndex` is a gap counted before the row is taken out, so it may equal `rows`. For row 2, gaps
// 2 and 3 both leave it in place and are not reported.
bool isReorderReported(int oldIndex, int newIndex, int rows) {
  if (oldIndex < 0 || oldIndex >= rows || newIndex < 0 || newIndex > rows) return false;
  return newIndex != oldIndex && newIndex != oldIndex + 1;
}

std::string dividerRowName(const SimpleCue& divider) {
  return divider.title().empty() ? std::string("Ato") : divider.title();
}

// At 360 by 640 and scale 1 this gives 2 columns. At scale 0.5 the zoom asks for 4, but the width
// allows 3, so `t` is 0.2 and the title size 20.6.
PanelLayout panelLayout(double w, double h, double scale) {
  // Replaced first, because converting a non-finite result to int below would be undefined.
  if (!std::isfinite(w)) w = 360;
  if (!std::isfinite(h)) h = 640;
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  PanelLayout l;
  l.landscapePhone = w > h && std::min(w, h) < 520;
  const int minColumns = 2;
  const int maxColumns = l.landscapePhone ? 8 : 7;
  const int base = std::clamp(static_cast<int>(std::floor(w / (l.landscapePhone ? 140 : 160))), minColumns, maxColumns);
  const int zoomed = static_cast<int>(std::floor(base / scale));
  const int cap = static_cast<int>(std::floor(w / (l.landscapePhone ? 86 : 96)));
  // The minimum wins over the width cap, so a very narrow panel still gets 2 columns.
  l.columns = std::clamp(std::min(zoomed, cap), minColumns, maxColumns);
  // Runs from 0 at the fewest columns to 1 at the most, and shrinks the text and icons as columns
  // are added.
  const double t = static_cast<double>(l.columns - minColumns) / (maxColumns - minColumns);
  l.compact = w / l.columns < (l.landscapePhone ? 100 : 110) || h < 420;
  l.spacing = (!l.landscapePhone && !l.compact) ? 8 : 6;
  l.edgePadding = l.landscapePhone ? 6 : 8;
  l.titleSize = l.landscapePhone ? 22 - 5 * t : std::clamp(22 - 7 * t, 15.0, 22.0);
  l.smallTextSize = std::clamp(11 - 2 * t, 9.0, 11.0);
  l.iconSize = std::clamp(24 - 5 * t, 18.0, 24.0);
  return l;
}

std::optional<double> pinchScale(double startScale, double startDistance, double distance) {
  // Rejects a zero, negative or NaN start distance before it is used as the divisor. Fingers
  // moving from 100 to 150 apart multiply the start scale by 1.5 before clamping.
  if (!(startDistance > 0)) return std::nullopt;
  return std::clamp(startScale * distance / startDistance, kMinPanelScale, kMaxPanelScale);
}

bool isScaleChange(double current, double next) {
  return std::abs(next - current) >= 0.01;
}

// Cue, divider, cue, cue gives a section with row 0, a divider block for row 1 and a section with
// rows 2 and 3. Empty sections are left out, so adjacent dividers follow each other directly.
std::vector<PanelBlock> panelBlocks(const std::vector<HomeEntry>& entries) {
  std::vector<PanelBlock> blocks;
  PanelBlock section;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!isDivider(entries[i])) {
      section.rows.push_back(static_cast<int>(i));
      continue;
    }
    if (!section.rows.empty()) blocks.push_back(std::move(section));
    // The section may have been moved from, so it is reset before it collects rows again.
    section = PanelBlock{};
    blocks.push_back(PanelBlock{true, static_cast<int>(i), {}});
  }
  if (!section.rows.empty()) blocks.push_back(std::move(section));
  return blocks;
}

// Unlike the list rows, a needle of 0 falls on the first row here; only an empty grid gives -1.
int gridNeedleRow(int needle, int rows) {
  if (rows <= 0) return -1;
  return std::clamp(needle, 1, rows) - 1;
}

std::string panelSubtitle(const std::string& appearanceText, const SimpleCue& cue) {
  // Without a '|', find returns npos and substr keeps the whole text.
  const std::string head = trimmed(appearanceText.substr(0, appearanceText.find('|')));
  return head.empty() ? std::string(cueTypeName(cue.type())) : head;
}

std::string panelStatusText(const SimpleCue& cue, bool isActive, bool isPlaying, const AppLocalizations& texts) {
  if (cue.type() != CueType::audio) {
    std::string name(cueTypeName(cue.type()));
    // The cast matters because toupper is undefined for negative char values other than EOF.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  if (!isActive) return texts.play();
  return isPlaying ? texts.playingHome() : texts.paused();
}

std::string panelActName(const SimpleCue& divider, const AppLocalizations& texts) {
  return divider.title().empty() ? texts.actFallbackName() : divider.title();
}

// `startsAct` runs parallel to `cards`. Several dividers in a row mark the next card once, and a
// trailing divider marks none.
StageCards stageCards(const std::vector<HomeEntry>& entries) {
  StageCards out;
  bool afterDivider = false;
  for (const HomeEntry& e : entries) {
    if (isDivider(e)) {
      afterDivider = true;
      continue;
    }
    out.cards.push_back(e);
    out.startsAct.push_back(afterDivider);
    afterDivider = false;
  }
  return out;
}

double stageItemExtent(double height) {
  if (!std::isfinite(height)) height = 0;
  return std::clamp(height / 3, 64.0, 180.0);
}

// Leaves half the spare height at each end, so the first and last cards can reach the centre: 600
// high with 180 per card gives 210.
double stageEdgeSpace(double height, double itemExtent) {
  return std::clamp((height - itemExtent) / 2, 0.0, 4000.0);
}

int stageNearestCard(double offset, double itemExtent, int cards) {
  if (cards <= 0 || !(itemExtent > 0)) return 0;
  const double k = std::round(offset / itemExtent);  // halves away from zero
  // Clamped while still a double, so a huge offset cannot overflow the int. Offset 250 with extent
  // 100 rounds to 3, and with 3 cards becomes 2.
  return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(cards - 1)));
}

double stageTitleSize(double boxHeight) {
  return std::clamp(boxHeight - 30, 16.0, 60.0);
}

int stageWheelStep(int current, int direction, int cards) {
  if (cards <= 0) return 0;
  // A direction of 0 counts as a step back.
  return std::clamp(current + (direction > 0 ? 1 : -1), 0, cards - 1);
}

std::optional<std::string> actLabel(const std::vector<SimpleCue>& cues, int needle, const ActManagerService& acts) {
  if (cues.empty()) return std::nullopt;
  const int count = acts.countActs(cues);
  if (count == 0) return std::nullopt;
  const auto act = acts.actAtPosition(cues, needle);
  if (!act || act->isLoose()) return std::nullopt;
  if (count == 1) return act->title;
  int number = 0;
  // Counts dividers up to and including the act's own: with dividers at 0 and 4, the act at 4 is
  // shown as (2/2).
  for (int i = 0; i <= act->dividerIndex && i < static_cast<int>(cues.size()); ++i) {
    if (cues[static_cast<std::size_t>(i)].type() == CueType::actDivider) ++number;
  }
  return act->title + " (" + std::to_string(number) + "/" + std::to_string(count) + ")";
}

}  // namespace corvane::view_rules
