#pragma once

#include "base/task.h"

namespace corvane {

// Told after every save of the user's data (a playlist, the playlist index, the home
// settings, the GO and STOP keys). In the product it is the show library's backup status
// record; storage knows only this, so the library builds on storage and never the reverse.
class SaveRecorder {
 public:
  virtual ~SaveRecorder() = default;
  virtual Task<void> markChanged() = 0;

  // The recorder of the process, installed once by the composition root. Savers that were
  // given none of their own take it at each save; with none installed a save records nothing.
  static void installProcessRecorder(SaveRecorder* recorder);
  static SaveRecorder* processRecorder();
};

}  // namespace corvane
