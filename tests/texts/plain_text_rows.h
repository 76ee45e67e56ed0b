#pragma once

#include <string>
#include <string_view>

#include "app/texts/app_localizations.h"

namespace corvane {

// One catalogue key without values and its English text, checked byte for byte.
using PlainKey = std::string (AppLocalizations::*)() const;

struct PlainRow {
  const char* key;
  PlainKey member;
  std::string_view english;
};

#define ROW(name, text) \
  PlainRow { #name, &AppLocalizations::name, text }

}  // namespace corvane
