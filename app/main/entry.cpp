/*
 * Exports an unmangled, visible C symbol through which the engine host starts the application
 * library with its arguments.
 */
#include "app/main/application_bootstrap.h"
#include "platform/api/engine_host.h"

extern "C" __attribute__((visibility("default"))) int corvane_app_main(corvane::EngineHost* host,
                                                                       const char* const* argv, int argc) {
  return corvane::runCorvaneApplication(host, argv, argc);
}
