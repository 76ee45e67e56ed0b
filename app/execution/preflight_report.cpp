/*
 * Filters a finished report by severity and writes lists of cell numbers as compact text. The
 * queries scan the stored items afresh at each call and hand out copies in report order, so
 * changing a returned list leaves the report as it was.
 */
#include "app/execution/preflight_report.h"

#include <algorithm>

namespace corvane {

std::string toString(PreflightSeverity severity) {
  switch (severity) {
    case PreflightSeverity::ok:
      return "PreflightSeverity.ok";
    case PreflightSeverity::warning:
      return "PreflightSeverity.warning";
    case PreflightSeverity::critical:
      return "PreflightSeverity.critical";
  }
  // Reached only by a value outside the enum, which then reads as ok.
  return "PreflightSeverity.ok";
}

namespace {
std::vector<PreflightItem> itemsOf(const std::vector<PreflightItem>& items, PreflightSeverity severity) {
  std::vector<PreflightItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out),
               [severity](const PreflightItem& item) { return item.severity == severity; });
  return out;
}
}  // namespace

bool PreflightReport::hasWarnings() const {
  return std::any_of(_items.begin(), _items.end(),
                     [](const PreflightItem& i) { return i.severity == PreflightSeverity::warning; });
}

bool PreflightReport::hasCritical() const {
  return std::any_of(_items.begin(), _items.end(),
                     [](const PreflightItem& i) { return i.severity == PreflightSeverity::critical; });
}

std::vector<PreflightItem> PreflightReport::warningItems() const {
  return itemsOf(_items, PreflightSeverity::warning);
}

std::vector<PreflightItem> PreflightReport::criticalItems() const {
  return itemsOf(_items, PreflightSeverity::critical);
}

std::string formatCellRanges(const std::vector<int>& cells) {
  std::string out;
  std::size_t i = 0;
  // Each pass takes one run, from i to last. {1, 2, 3, 5} stops first at last = 2, writes "#1–3"
  // and goes on at index 3. A repeated number ends a run, so {4, 4} gives "#4, #4".
  while (i < cells.size()) {
    std::size_t last = i;
    // Compared in long long because adding 1 to the largest int would overflow.
    while (last + 1 < cells.size() &&
           static_cast<long long>(cells[last + 1]) == static_cast<long long>(cells[last]) + 1)
      ++last;
    if (!out.empty()) out += ", ";
    out += "#" + std::to_string(cells[i]);
    if (last > i) out += "\u2013" + std::to_string(cells[last]);
    i = last + 1;
  }
  return out;
}

}  // namespace corvane
