/*
 * Holds the process's recorder as an unowned atomic pointer, so different threads may install and
 * read it.
 */
#include "app/storage/save_recorder.h"

#include <atomic>

namespace corvane {

namespace {
std::atomic<SaveRecorder*> processWide{nullptr};
}  // namespace

void SaveRecorder::installProcessRecorder(SaveRecorder* recorder) {
  processWide.store(recorder);
}

SaveRecorder* SaveRecorder::processRecorder() {
  return processWide.load();
}

}  // namespace corvane
