#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/library/bundles/audiocues_import_service.h"

// Any text is converted or refused with a result, never an exception or a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)corvane::AudioCuesImportService::convertText(std::string_view(reinterpret_cast<const char*>(data), size),
                                                     "AudioCuesBackup_fuzz.json", 1);
  return 0;
}
