#pragma once

#include <string>

namespace corvane {

// The user's documents folder: CORVANE_DOCUMENTS_DIR when set and not empty, else the
// platform's documents folder (XDG_DOCUMENTS_DIR, else $HOME/Documents on Linux).
// "" when the platform has none. The folder is not created here.
// The data folder is documentsFolder()/CorvaneData, the event log in documentsFolder()/logs.
std::string documentsFolder();

}  // namespace corvane
