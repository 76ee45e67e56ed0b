#pragma once

#include "app/library/journal_document.h"
#include "app/library/library_files.h"
#include "app/library/library_layout.h"
#include "base/task.h"

namespace corvane {

class LibraryFileSystem;
struct JournalTrashRecord;

// The rollback of one journal document (ShowDataSafetyService::rollback): the files written
// back or removed, the created media and folders removed, the trash moves undone, then every
// one of those checked. Never stops at the first error; fails at the end with
// "Rollback incompleto: " and all of them. Every path must lie inside the data folder (a
// trash record's inside Trash/playlists, a created folder's inside Playlists): anything else
// is reported and left alone.
Task<void> rollbackJournal(LibraryFiles files, LibraryLayout layout, JournalDocument document);

// Undoes one trash record (synchronous, on the thread pool); throws ShowLibraryStateError.
void undoTrashRecord(LibraryFileSystem& fs, const LibraryLayout& layout, const JournalTrashRecord& record);

}  // namespace corvane
