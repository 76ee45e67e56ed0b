#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/library/bundles/pleck_document.h"

// Anything but a valid repertoire file is refused with a PleckImportException, and a valid
// one converts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    corvane::PleckDocument doc =
        corvane::PleckDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.pleck");
    corvane::PleckMediaMatches m = doc.matchMedia({"/x/a.mp3"});
    (void)doc.toCues(m.matched);
    (void)doc.toImportReport(m.matched);
  } catch (const corvane::PleckImportException&) {
  }
  return 0;
}
