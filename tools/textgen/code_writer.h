#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/textgen/catalogue_model.h"

namespace corvane::textgen {

// Where the generated files go, relative to the output folder (which the library puts on
// its include path, so they are included as "app/texts/...").
inline constexpr std::string_view kMembersInclude = "app/texts/app_localizations_keys.inc";
std::string areaSourcePath(std::string_view areaName);  // "app/texts/catalogue_<area>.cpp"

// The member declarations, included inside the body of AppLocalizations. Only declarations,
// so adding a key costs every includer a little parsing and nothing more.
std::string renderMembers(const std::vector<Area>& areas);

// The tables and member definitions of one area.
std::string renderAreaSource(const Area& area);

// `bytes` as a C++ string literal whose value is exactly those bytes, whatever the
// compiler's source and execution character sets are.
std::string cppStringLiteral(std::string_view bytes);

}  // namespace corvane::textgen
