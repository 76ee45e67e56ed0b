#pragma once

#include <string>
#include <string_view>

#include "platform/prefs/map_preference_store.h"

namespace corvane {

// The preference store of the product: one JSON object in one file, each value in its own
// JSON kind (true/false, an integer, a real written with a fraction, a text, an array of
// texts), keys in ascending order. Every write replaces the whole file through
// atomic_file::write, so a crash leaves the old or the new file.
//
// A damaged file is never fatal: the store falls back to the file's .bak or .tmp copy, else
// starts empty, and drops values of unknown kind; each case is reported on stderr, and the
// next write rewrites the file from what was kept.
class JsonPreferenceStore final : public MapPreferenceStore {
 public:
  explicit JsonPreferenceStore(std::string path);

  const std::string& path() const { return _path; }

  // The file's format, for the store and its tests. decode reports in `loaded` what it had
  // to drop; it refuses (returns false) only a text that is not a JSON object.
  static std::string encode(const Values& values);
  static bool decode(std::string_view text, Loaded& loaded);

 protected:
  Loaded load() override;
  bool persist(const Values& values, std::string& error) override;

 private:
  std::string _path;
};

}  // namespace corvane
