/*
 * Decides whether a manifest describes a build worth offering. fromManifest checks the fields'
 * presence and types first, then their ranges, and last compares version and build with the
 * running ones. Malformed input and a build that is not newer both give nullopt, so a caller
 * cannot tell them apart.
 */
#include "base/utf8.h"
#include "app/shell/windows_update.h"

#include <nlohmann/json.hpp>

namespace corvane {

std::optional<std::array<int, 3>> parseUpdateVersion(std::string_view text) {
  std::array<int, 3> parts{};
  std::size_t i = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    int digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Five digits at most keep a part at 99999 or below, so the int cannot overflow. Leading
      // zeros count as digits.
      if (++digits > 5) return std::nullopt;
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    if (digits == 0) return std::nullopt;
    parts[part] = value;
  }
  if (i != text.size()) return std::nullopt;
  return parts;
}


namespace {

std::string trimmed(const std::string& s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::optional<WindowsUpdate> WindowsUpdate::fromManifest(const Json& manifest, std::string_view currentVersion,
                                                         std::int64_t currentBuild) {
  if (!manifest.is_object()) return std::nullopt;
  const auto version = manifest.find("version");
  const auto build = manifest.find("buildNumber");
  const auto notes = manifest.find("releaseNotes");
  if (version == manifest.end() || !version->is_string()) return std::nullopt;
  if (build == manifest.end() || !build->is_number_integer()) return std::nullopt;
  if (notes == manifest.end() || !notes->is_string()) return std::nullopt;

  const auto& versionText = version->get_ref<const std::string&>();
  const auto offered = parseUpdateVersion(versionText);
  const auto running = parseUpdateVersion(currentVersion);
  if (!offered || !running) return std::nullopt;

  std::int64_t buildNumber = 0;
  // The limit is checked while the value is still unsigned: one beyond the int64 range could turn
  // negative in the cast.
  if (build->is_number_unsigned()) {
    const auto u = build->get<std::uint64_t>();
    if (u > 2'147'483'647ULL) return std::nullopt;
    buildNumber = static_cast<std::int64_t>(u);
  } else {
    buildNumber = build->get<std::int64_t>();
  }
  if (buildNumber < 1 || buildNumber > 2'147'483'647LL) return std::nullopt;

  const auto& notesText = notes->get_ref<const std::string&>();
  // Measured before trimming, so surrounding whitespace counts towards the limit; notes without a
  // valid length are refused.
  const auto units = utf8::utf16Length(notesText);
  if (!units || *units > kMaxReleaseNotesUtf16) return std::nullopt;

  bool newer = false;
  bool decided = false;
  // The leftmost differing part decides, compared as numbers: 1.10.0 is newer than 1.9.5 because
  // 10 > 9, and the last part is not looked at.
  for (int i = 0; i < 3 && !decided; ++i) {
    if ((*offered)[i] != (*running)[i]) {
      newer = (*offered)[i] > (*running)[i];
      decided = true;
    }
  }
  // With equal versions the build number decides, and an equal build is not newer.
  if (!decided) newer = buildNumber > currentBuild;
  if (!newer) return std::nullopt;
  return WindowsUpdate{versionText, buildNumber, trimmed(notesText)};
}

}  // namespace corvane
