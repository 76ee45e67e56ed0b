#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/textgen/catalogue_model.h"

namespace corvane::textgen {

// A catalogue file is a JSON object:
//
//   { "comment": "optional, ignored",
//     "keys": {
//       "buildYourShow": { "de": "...", "en": "Build your show", ... every language ... },
//       "configure":     { "params": { "name": "text" }, "en": "Configure {name}", ... },
//       "actCount":      { "params": { "count": "int" }, "plural": "count",
//                          "en": { "one": "1 Act", "other": "{count} Acts" }, ... } } }
//
// `params` lists the values in calling order ("int" or "text"); {name} marks where a value goes
// and "{{" / "}}" stand for literal braces. Every language must give every key, every value
// must appear in every language's text (a plural key's one-form may leave its count out), and
// a plural key needs both forms in every language.
struct ParseResult {
  std::optional<Area> area;
  std::string error;  // "<file>: key \"<key>\": <what is wrong>" when area is absent
};

ParseResult parseArea(const std::string& source, std::string_view jsonText);

// "…/catalogue/show_library.json" -> "show_library".
std::string areaNameFromPath(std::string_view path);

// Refuses a key defined by two files with different content. A key repeated with exactly
// the same parameters and texts is kept once, in the first file, so two areas that both need
// a shared text do not break the build. Returns the error, empty when the areas fit together.
std::string mergeAreas(std::vector<Area>& areas);

}  // namespace corvane::textgen
