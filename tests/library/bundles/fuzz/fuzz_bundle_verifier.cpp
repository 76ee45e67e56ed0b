/*
 * Writes the input to a temporary zip, asks both bundle checks about it, then reads the entries in
 * memory and extracts the ones that are not directories. A ZipReadError counts as a normal refusal
 * at each reader step; anything else that escapes ends the run as a finding.
 */
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/library/bundles/playlist_bundle_check.h"
#include "app/library/bundles/zip_archive_reader.h"

// Any bytes as a zip: verification and kind detection answer, and reading every entry stays
// within the limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process id keeps parallel fuzzing processes off each other's file; within one process each
  // input truncates and reuses it.
  static const std::string path = (std::filesystem::temp_directory_path() / ("corvane-fuzz-" + std::to_string(::getpid()) + ".zip")).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  (void)corvane::verifyBundle(path);
  (void)corvane::detectBundleKind(path);
  try {
    corvane::ZipLimits limits;
    limits.maxSmallEntryBytes = 1 << 20;
    limits.maxTotalBytes = 8 << 20;
    auto reader = corvane::ZipArchiveReader::open(path, limits);
    for (const corvane::ZipEntryInfo& entry : reader->entries()) {
      // Caught per entry, so one refused entry does not keep the later ones from being read.
      try {
        (void)reader->readSmall(entry);
      } catch (const corvane::ZipReadError&) {
      }
    }
    // Stored entries are copied straight out of the archive and checked afterwards.
    corvane::ExtractChecks checks(1);
    corvane::ExtractOptions options;
    options.checks = &checks;
    options.syncNow = false;
    for (const corvane::ZipEntryInfo& entry : reader->entries()) {
      if (entry.isDirectory) continue;
      try {
        (void)reader->extractTo(entry, path + ".out", {}, options);
      } catch (const corvane::ZipReadError&) {
      }
    }
    try {
      checks.finish();
    } catch (const corvane::ZipReadError&) {
    }
    std::remove((path + ".out").c_str());
  } catch (const corvane::ZipReadError&) {
  }
  return 0;
}
