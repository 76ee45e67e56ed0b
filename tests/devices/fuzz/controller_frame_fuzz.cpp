// libFuzzer target: the controller's notification reader over arbitrary packets.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/devices/controller_frame.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the input is split into packets.
  const std::size_t step = 1 + data[0] % 23;
  ControllerFrameReader reader;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  for (std::size_t at = 0; at < input.size(); at += step) {
    reader.append(input.subspan(at, std::min(step, input.size() - at)));
    while (auto item = reader.next()) {
      if (!item->frame) continue;
      if (item->frame->payload.size() > kControllerMaxPayload) std::abort();
      // What was accepted is exactly a frame we would build.
      const Bytes rebuilt = buildControllerFrame(item->frame->payload, item->frame->sequence);
      if (rebuilt.size() != item->frame->payload.size() + kControllerFrameOverhead) std::abort();
      (void)parseControlNotification(item->frame->payload);
      (void)parseCommandAck(item->frame->payload);
    }
    if (reader.buffered() > ControllerFrameReader::kMaxBuffered) std::abort();
  }
  return 0;
}
