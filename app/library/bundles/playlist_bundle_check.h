#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/library/bundles/bundle_result.h"
#include "app/library/bundles/zip_archive_reader.h"

namespace corvane {

// A quick look at a zip chosen for import: its directory only, nothing is inflated, no
// manifest read, no hash checked. Beyond telling a playlist bundle apart, it refuses an
// archive with a name holding a control character or malformed UTF-8, or with too many
// entries.
BundleResult verifyBundle(const std::filesystem::path& zipPath, const ZipLimits& limits = {});

// "show", "playlist", "audiocues_zip" or nothing (also for a file that is no readable zip),
// from the directory alone.
std::optional<std::string> detectBundleKind(const std::filesystem::path& zipPath, const ZipLimits& limits = {});

}  // namespace corvane
