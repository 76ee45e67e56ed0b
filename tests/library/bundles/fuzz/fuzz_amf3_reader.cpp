#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "app/library/bundles/amf3_reader.h"

// Any input is decoded or refused with one of the reader's errors, within its bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::Amf3Reader reader(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    corvane::Amf3Value v = reader.readValue();
    if (v.kind == corvane::Amf3Value::Kind::object) (void)reader.member(v, "soundList");
  } catch (const corvane::PleckImportException&) {
  } catch (const corvane::Amf3FormatError&) {
  }
  return 0;
}
