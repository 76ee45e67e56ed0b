// Linking this adapter makes its JSON file store the process-wide default (see the
// --undefined option in CMakeLists.txt, which keeps this member in every program that links
// corvane_platform_prefs although nothing calls into it).
#include <memory>

#include "platform/api/preference_store.h"
#include "platform/prefs/json_preference_store.h"

namespace {

bool makeTheJsonStoreTheDefault() {
  corvane::PreferenceStore::setDefaultMaker(
      [] { return std::make_shared<corvane::JsonPreferenceStore>(corvane::PreferenceStore::defaultPath()); });
  return true;
}

}  // namespace

extern "C" {
extern const bool corvane_platform_prefs_default;
const bool corvane_platform_prefs_default = makeTheJsonStoreTheDefault();
}
